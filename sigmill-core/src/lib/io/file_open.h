#pragma once
// How the file blocks open files: the flags, modes and reports they share.

#include <cstdio>
#include <string>

// Opens filename read-only (large-file) as a stdio stream for binary
// reading; on failure one perror line naming the file and
// std::runtime_error "can't open file", with no descriptor left open.
// With wait_for_writer false a FIFO is opened at once, writer or not (its
// descriptor is then non-blocking); other files open as usual.
FILE* sx_open_input_stream(const char* filename, bool wait_for_writer = true);

// Creates or truncates filename write-only (large-file), permission bits
// 0664 less the umask; -1 after one perror line naming the file.
int sx_create_output_fd(const char* filename);

// Wraps a descriptor from sx_create_output_fd in a stdio stream of the
// given mode; on failure one perror line naming the file, the descriptor
// closed and null.
FILE* sx_output_stream(int fd, const char* filename, const char* mode);

// Flushes fp: 0 when everything written to it so far has reached the file,
// else the reason it has not: the failing call's errno, or EIO when an
// earlier write had failed (the stream's error flag is set; the C library
// drops what it could not write).
int sx_flush_output(FILE* fp);

// Closes fp (in any case), with the result of sx_flush_output.
int sx_close_output(FILE* fp);

// One line "<filename>: <reason>", as perror prints it.
void sx_report_output_error(const std::string& filename, int error);

// Closes fp, with the report above when that loses data.
void sx_close_output_reporting(FILE* fp, const std::string& filename);
