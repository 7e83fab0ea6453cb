#pragma once
// The interface through which blocks read configuration by section and
// option, always with a default. The built-in object answers every query
// with the caller's default; an embedding layer may install a real
// provider, derived from this class, with set_singleton().

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <string>

class sx_prefs {
  public:
    virtual ~sx_prefs();

    // Whether the provider has the section `section`; the built-in
    // provider has none.
    virtual bool has_section(std::string section);
    // Whether the provider has the option `option` of section `section`;
    // the built-in provider has none.
    virtual bool has_option(std::string section, std::string option);
    // The text of option `option` of section `section`, else `default_val`
    // (always, from the built-in provider).
    virtual std::string get_string(std::string section, std::string option,
                                   std::string default_val);
    // Option `option` of section `section` as a flag, else `default_val`
    // (always, from the built-in provider).
    virtual bool get_bool(std::string section, std::string option, bool default_val);
    // Option `option` of section `section` as an integer, else
    // `default_val` (always, from the built-in provider).
    virtual long get_long(std::string section, std::string option, long default_val);
    // Option `option` of section `section` as a number, else `default_val`
    // (always, from the built-in provider).
    virtual double get_double(std::string section, std::string option, double default_val);

    // The installed provider; the built-in object until another is installed.
    static sx_prefs* singleton();

    // Installs p, which is not owned and must outlive its use; the previous
    // provider is left alone. A null p is refused with std::invalid_argument.
    // Not locked: install a provider before the blocks that read it are made.
    static void set_singleton(sx_prefs* p);
};
