#pragma once
// Which process, in a line of fork() calls, is running: the threads of a
// scheduler exist only in the process that made them, and a child that
// fork() makes inherits the scheduler's records and locks as they were, its
// threads not.

namespace sx_fork_generation {

// 0 in the process that loaded the library, one more in each child made by
// fork() than in its parent. Along a line of forks every process has its
// own number, so an object that records the number when it is made can tell
// later whether it was made in the calling process or inherited.
unsigned long current();

} // namespace sx_fork_generation
