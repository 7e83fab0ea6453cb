#pragma once
// The last failure of a mirrored region's construction on the calling
// thread, so that a buffer that no memory factory could make can say what
// ran out.

#include <string>

// Writes `what` with perror and keeps "what: <system error text>", with
// errno, as the calling thread's last region failure. errno is kept.
void sx_report_region_failure(const char* what);

// Keeps `text` (a failure without a system error) as the last failure.
void sx_note_region_failure(const std::string& text);

// The calling thread's last region failure, "" after sx_clear_region_failure.
std::string sx_last_region_failure();
// Its errno, 0 when the failure had none.
int sx_last_region_failure_errno();
void sx_clear_region_failure();
