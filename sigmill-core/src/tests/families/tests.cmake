# The vector sink's polling cases run graphs in child processes.
if(TARGET ${SX_TEST_TARGET})
  sx_test_child_processes(${SX_TEST_TARGET})
endif()
