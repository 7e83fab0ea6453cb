#include "sx_constants.h"

#include "sx_build_stamp.h"

// The prefix is the one the build was configured with (CMake's install
// prefix, "/usr/local" by default); the other directories follow from it.
std::string sx_prefix()
{
    return SX_PREFIX_TEXT;
}
std::string sx_sysconfdir()
{
    return sx_prefix() + "/etc";
}
std::string sx_prefsdir()
{
    return sx_sysconfdir() + "/sigmill/conf.d";
}
std::string sx_build_date()
{
    return SX_BUILD_DATE_TEXT;
}
std::string sx_version()
{
    return SX_VERSION_TEXT;
}
