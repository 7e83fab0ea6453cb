/*
 * Keeps each thread's latest region failure, as text and errno, so that the reason outlives the
 * exception that a factory's make turns into null.
 */
#include <sx_vmcircbuf.h>

#include <sx_sys_paths.h>

#include "region_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

thread_local std::string s_last_failure;
thread_local int s_last_failure_errno = 0;

} // namespace

void sx_report_region_failure(const char* what)
{
    // Saved first, since perror and the string work may change errno; it is put back at the end
    // for the caller.
    const int err = errno;
    std::perror(what);
    s_last_failure = std::string(what) + ": " + std::strerror(err);
    s_last_failure_errno = err;
    errno = err;
}

void sx_note_region_failure(const std::string& text)
{
    s_last_failure = text;
    // No errno belongs to this text, so an older one must not linger.
    s_last_failure_errno = 0;
}

std::string sx_last_region_failure()
{
    return s_last_failure;
}

int sx_last_region_failure_errno()
{
    return s_last_failure_errno;
}

void sx_clear_region_failure()
{
    s_last_failure.clear();
    s_last_failure_errno = 0;
}

sx_vmcircbuf::~sx_vmcircbuf() = default;

void sx_vmcircbuf::check_size(int size, const char* class_name)
{
    // Zero needs its own test, as 0 % 4096 is 0; with 4096-byte pages, 6000 leaves 1904 and is
    // refused.
    if (size <= 0 || size % sx_pagesize() != 0) {
        std::fprintf(stderr, "%s: invalid size = %d\n", class_name, size);
        sx_note_region_failure(std::string(class_name) +
                               ": invalid size = " + std::to_string(size));
        throw std::runtime_error(class_name);
    }
}

sx_vmcircbuf_factory::~sx_vmcircbuf_factory() = default;
