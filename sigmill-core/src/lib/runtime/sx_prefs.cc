/*
 * Answers configuration queries through one process-wide provider pointer, which starts at a
 * built-in object that returns the caller's default. Callers get the pointer from singleton() and
 * query through it, so a provider given to set_singleton() serves later lookups.
 */
#include "sx_prefs.h"

#include <stdexcept>

namespace {
// Function-local statics, so that static initialisers elsewhere may query.
sx_prefs& builtin()
{
    static sx_prefs p;
    return p;
}

sx_prefs*& installed()
{
    // The initialiser runs once, at the first call; the returned reference lets set_singleton()
    // replace the pointer in place.
    static sx_prefs* p = &builtin();
    return p;
}

struct install_builtin_at_startup {
    install_builtin_at_startup() { installed(); }
} s_install_builtin_at_startup;
} // namespace

sx_prefs::~sx_prefs() {}

bool sx_prefs::has_section(std::string)
{
    return false;
}

bool sx_prefs::has_option(std::string, std::string)
{
    return false;
}

std::string sx_prefs::get_string(std::string, std::string, std::string default_val)
{
    return default_val;
}

bool sx_prefs::get_bool(std::string, std::string, bool default_val)
{
    return default_val;
}

long sx_prefs::get_long(std::string, std::string, long default_val)
{
    return default_val;
}

double sx_prefs::get_double(std::string, std::string, double default_val)
{
    return default_val;
}

sx_prefs* sx_prefs::singleton()
{
    return installed();
}

void sx_prefs::set_singleton(sx_prefs* p)
{
    if (p == nullptr)
        throw std::invalid_argument("sx_prefs::set_singleton");
    installed() = p;
}
