#pragma once
// The interface through which blocks read configuration by section and
// option, always with a default. The built-in object answers every query
// with the caller's default; an embedding layer may install a real
// provider, derived from this class, with set_singleton().

#include <string>

class sx_prefs {
  public:
    virtual ~sx_prefs();

    virtual bool has_section(std::string section);
    virtual bool has_option(std::string section, std::string option);
    virtual std::string get_string(std::string section, std::string option,
                                   std::string default_val);
    virtual bool get_bool(std::string section, std::string option, bool default_val);
    virtual long get_long(std::string section, std::string option, long default_val);
    virtual double get_double(std::string section, std::string option, double default_val);

    // The installed provider; the built-in object until another is installed.
    static sx_prefs* singleton();

    // Installs p, which is not owned and must outlive its use; the previous
    // provider is left alone. A null p is refused with std::invalid_argument.
    // Not locked: install a provider before the blocks that read it are made.
    static void set_singleton(sx_prefs* p);
};
