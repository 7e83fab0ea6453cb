#pragma once
// Helpers of the PortAudio blocks; PortAudio must have been initialised.

// Writes the table of PortAudio's devices, with their default marks, to the
// standard output stream; nothing when the device count is an error.
void sxi_print_devices();

// The first device, in index order, whose name begins with device_name; -1
// when there is none.
int sxi_pa_find_device_by_name(const char* device_name);
