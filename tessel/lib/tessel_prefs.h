#pragma once
// Kernel preferences: the per-user file that names, per kernel, the
// implementation to bind, and the ranking of implementations for kernels
// that have no entry.
//
// The file is "/.tessel/tessel_config" under $HOME (else $APPDATA); each line
// whose first two whitespace-separated tokens exist and whose first token
// begins with "tessel_" is an entry: kernel name, then implementation name.
// Other lines (the profiler's comments among them) are ignored. It is read
// once per process, on the first ranking.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <cstddef>

// Capacity of a preference-file path buffer, terminator included.
#define TESSEL_CONFIG_PATH_MAX 512

// One entry of the preference file; both names are zero-terminated.
struct tessel_pref_record {
    char kernel_name[128];
    char impl_name[32];
};

// Writes the preference file's path into path, a buffer of at least
// TESSEL_CONFIG_PATH_MAX bytes: $HOME (else $APPDATA) followed by
// "/.tessel/tessel_config". Writes the empty string, meaning no file, when
// neither variable is set or the path would not fit.
void get_config_path(char* path);

// Reads the preference file into a new array (release with delete[]) and
// returns the number of entries. When there is no file, returns 0 and leaves
// *records as it was; otherwise stores the array, also when it is empty.
// A line holding a kernel name longer than 127 or an implementation name
// longer than 31 characters is no entry.
size_t load_preferences(tessel_pref_record** records);

// The index into names of the implementation to bind for kernel_name: the
// preference file's first entry for the kernel if it has one, else the
// implementation whose mask ranks highest (index 0 only when count is below
// 2; with allow_generic 0, implementations needing the generic slot are
// passed over). Loads the preferences on its first call.
size_t tessel_rank_archs(const char* const* names, const int* masks, size_t count,
                         const char* kernel_name, int allow_generic);

// The first index whose name agrees with impl_name in its first 20
// characters; when there is none, prints "Tessel warning: no arch found,
// returning generic impl" on the standard output and looks up "generic"
// instead; 0 when that is missing too.
size_t get_index(const char* const* names, size_t count, const char* impl_name);
