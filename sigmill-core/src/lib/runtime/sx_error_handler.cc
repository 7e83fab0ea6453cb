/*
 * Turns printf-style reports into text, passes them to an output and counts them. The level
 * methods go through verror, which calls make_text, then the virtual handle_text, then the virtual
 * count_error; verror_text joins that path after the formatting. A concrete handler therefore only
 * supplies the output, and sx_base_error_handler does the counting. The process-wide default and
 * silent handlers sit in function-local statics, and only the default can be replaced.
 */
#include "sx_error_handler.h"

#include <unistd.h>

#include <stdexcept>

namespace {
const size_t s_text_size = 4096;

// Function-local statics, so that other static initialisers may report too.
sx_error_handler*& default_ptr()
{
    // Made with new and not deleted here, so a report from a static destructor can still reach it.
    static sx_error_handler* p = new sx_file_error_handler(stdout);
    return p;
}

sx_error_handler* silent_ptr()
{
    static sx_error_handler* p = new sx_silent_error_handler();
    return p;
}

// Both handlers exist from start-up.
struct make_handlers_at_startup {
    make_handlers_at_startup()
    {
        default_ptr();
        silent_ptr();
    }
} s_make_handlers_at_startup;
} // namespace

sx_error_handler::~sx_error_handler() {}

// A macro rather than a function, because va_start has to run in the variadic function itself and
// name its last fixed parameter, format.
#define SX_REPORT_AT(level)                                                                        \
    do {                                                                                           \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        verror(level, format, args);                                                               \
        va_end(args);                                                                              \
    } while (0)

void sx_error_handler::debug(const char* format, ...)
{
    SX_REPORT_AT(LEVEL_DEBUG);
}
void sx_error_handler::message(const char* format, ...)
{
    SX_REPORT_AT(LEVEL_MESSAGE);
}
void sx_error_handler::warning(const char* format, ...)
{
    SX_REPORT_AT(LEVEL_WARNING);
}
void sx_error_handler::error(const char* format, ...)
{
    SX_REPORT_AT(LEVEL_ERROR);
}
void sx_error_handler::fatal(const char* format, ...)
{
    SX_REPORT_AT(LEVEL_FATAL);
}

#undef SX_REPORT_AT

void sx_error_handler::verror(seriousness s, const char* format, va_list args)
{
    std::string text = make_text(s, format, args);
    handle_text(s, text);
    // Counting comes last, so while handle_text runs the counts don't yet include this text.
    count_error(s);
}

void sx_error_handler::verror_text(seriousness s, const std::string& text)
{
    handle_text(s, text);
    count_error(s);
}

std::string sx_error_handler::make_text(seriousness, const char* format, va_list args)
{
    char buf[s_text_size];
    // Leaves an empty text if vsnprintf fails before writing anything.
    buf[0] = '\0';
    vsnprintf(buf, sizeof(buf), format, args);
    buf[sizeof(buf) - 1] = '\0';
    return std::string(buf);
}

sx_error_handler* sx_error_handler::default_handler()
{
    return default_ptr();
}

sx_error_handler* sx_error_handler::silent_handler()
{
    return silent_ptr();
}

bool sx_error_handler::has_default_handler()
{
    // False only after set_default_handler was given null, since the first call creates a handler.
    return default_ptr() != nullptr;
}

void sx_error_handler::set_default_handler(sx_error_handler* handler)
{
    default_ptr() = handler;
}

sx_base_error_handler::sx_base_error_handler() : d_warning_count(0), d_error_count(0) {}

void sx_base_error_handler::reset_counts()
{
    d_warning_count = 0;
    d_error_count = 0;
}

void sx_base_error_handler::count_error(seriousness s)
{
    // The levels rise in value, so two comparisons sort them: debug and message are not counted,
    // warning adds a warning, error and fatal both add an error.
    if (s < LEVEL_WARNING)
        return;
    if (s < LEVEL_ERROR)
        ++d_warning_count;
    else
        ++d_error_count;
}

sx_file_error_handler::sx_file_error_handler(FILE* file) : d_file(file), d_owned_fd(-1) {}

sx_file_error_handler::sx_file_error_handler(int fd) : d_file(nullptr), d_owned_fd(-1)
{
    // The stream gets a duplicate because fclose also closes the descriptor beneath it, and the
    // caller's fd must stay open.
    int dup_fd = dup(fd);
    if (dup_fd < 0) {
        perror("sx_file_error_handler:dup");
        throw std::invalid_argument("sx_file_error_handler:dup");
    }
    FILE* f = fdopen(dup_fd, "w");
    if (f == nullptr) {
        perror("sx_file_error_handler:fdopen");
        // The destructor doesn't run when a constructor throws, so the duplicate has to be closed
        // here.
        close(dup_fd);
        throw std::invalid_argument("sx_file_error_handler:fdopen");
    }
    d_file = f;
    d_owned_fd = dup_fd;
}

sx_file_error_handler::~sx_file_error_handler()
{
    // Closes the duplicate along with the stream; a separate close() would hit a descriptor number
    // already given up.
    if (d_owned_fd != -1)
        fclose(d_file);
}

void sx_file_error_handler::handle_text(seriousness, const std::string& text)
{
    // Must come before text.back(), which is undefined for an empty string.
    if (text.empty())
        return;
    fwrite(text.data(), 1, text.size(), d_file);
    if (text.back() != '\n')
        fputc('\n', d_file);
    if (d_owned_fd != -1)
        fflush(d_file);
}

// Reports are still counted, since verror and verror_text call count_error themselves.
void sx_silent_error_handler::handle_text(seriousness, const std::string&) {}
