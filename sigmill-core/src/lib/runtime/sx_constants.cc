#include "sx_constants.h"

#include "sx_build_stamp.h"

std::string sx_prefix()
{
    return "/usr/local";
}
std::string sx_sysconfdir()
{
    return "/usr/local/etc";
}
std::string sx_prefsdir()
{
    return "/usr/local/etc/sigmill/conf.d";
}
std::string sx_build_date()
{
    return SX_BUILD_DATE_TEXT;
}
std::string sx_version()
{
    return SX_VERSION_TEXT;
}
