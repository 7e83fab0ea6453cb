#pragma once
// Installation facts fixed when the library is built.

#include <string>

std::string sx_prefix();
std::string sx_sysconfdir();
std::string sx_prefsdir();
std::string sx_build_date();
std::string sx_version();
