#pragma once
// Formatted reporters with five levels of seriousness. Each handler formats
// a printf-style text, passes it to its own output and counts the warnings
// and errors it has seen. Two handlers exist from start-up: the default
// one, writing to the standard output, and a silent one that only counts.
// Nothing is locked: a handler is used from one thread at a time.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <cstdarg>
#include <cstdio>
#include <string>

class sx_error_handler {
  public:
    enum seriousness {
        LEVEL_DEBUG = 0,
        LEVEL_MESSAGE = 0x10000,
        LEVEL_WARNING = 0x20000,
        LEVEL_ERROR = 0x30000,
        LEVEL_FATAL = 0x40000
    };

    virtual ~sx_error_handler();

    virtual int nwarnings() const = 0;
    virtual int nerrors() const = 0;
    virtual void reset_counts() = 0;
    virtual void count_error(seriousness s) = 0;
    virtual void handle_text(seriousness s, const std::string& text) = 0;

    // Report at the named level; fatal() reports and returns like the others.
    void debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void message(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void fatal(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Formats, hands the text to handle_text(), then counts it.
    void verror(seriousness s, const char* format, va_list args)
        __attribute__((format(printf, 3, 0)));
    // Hands an already formatted text to handle_text(), then counts it.
    void verror_text(seriousness s, const std::string& text);

    // The formatted text, cut to its first 4095 characters.
    std::string make_text(seriousness s, const char* format, va_list args)
        __attribute__((format(printf, 3, 0)));

    static sx_error_handler* default_handler();
    static sx_error_handler* silent_handler();
    static bool has_default_handler();
    // Makes handler (possibly null) the default; the previous one is kept alive.
    static void set_default_handler(sx_error_handler* handler);
};

// The counting part shared by the concrete handlers.
class sx_base_error_handler : public sx_error_handler {
  public:
    sx_base_error_handler();

    int nwarnings() const override { return d_warning_count; }
    int nerrors() const override { return d_error_count; }
    void reset_counts() override;
    void count_error(seriousness s) override;

  private:
    int d_warning_count;
    int d_error_count;
};

// Writes each text, followed by a line feed unless it ends with one, to a
// C stream.
class sx_file_error_handler : public sx_base_error_handler {
  public:
    // Writes to file, which stays the caller's (never closed or flushed here).
    explicit sx_file_error_handler(FILE* file);
    // Writes to a duplicate of fd that the handler owns, flushed after every
    // text and closed on destruction; fd itself stays open.
    explicit sx_file_error_handler(int fd);
    ~sx_file_error_handler() override;

    sx_file_error_handler(const sx_file_error_handler&) = delete;
    sx_file_error_handler& operator=(const sx_file_error_handler&) = delete;

    void handle_text(seriousness s, const std::string& text) override;

  private:
    FILE* d_file;
    int d_owned_fd; // -1 when the stream is not ours
};

// Counts like any handler and writes nothing.
class sx_silent_error_handler : public sx_base_error_handler {
  public:
    void handle_text(seriousness s, const std::string& text) override;
};
