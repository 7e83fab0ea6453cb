#pragma once
// Installation facts fixed when the library is built.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <string>

// The installation prefix the build was configured with ("/usr/local" by
// default).
std::string sx_prefix();
// The system configuration directory: the prefix followed by "/etc".
std::string sx_sysconfdir();
// The directory of the preference files: the system configuration
// directory followed by "/sigmill/conf.d".
std::string sx_prefsdir();
// When the build was configured, as "Mon, 28 Dec 2026 06:01:20" (local
// time; UTC from SOURCE_DATE_EPOCH where that is set).
std::string sx_build_date();
// The library's version and source revision, as "v0.1.0-g6677adbb86"
// ("-gunknown" outside a git checkout).
std::string sx_version();
