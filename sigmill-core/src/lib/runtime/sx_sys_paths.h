#pragma once
// Where the runtime keeps temporary files and per-user data, and the
// system page size.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

// The temporary directory: TMP when set (even when empty), else "/tmp".
const char* sx_tmp_path();

// The per-user application-data directory: HOME, else APPDATA, else the
// temporary directory. The result points into the environment or to a
// constant and is not to be freed.
const char* sx_appdata_path();

// The system page size, asked once per process.
int sx_pagesize();
