/*
 * Prints a table of PortAudio's devices and finds a device by the start of its name. Both
 * functions reach PortAudio through pa() and walk the indices from 0 up to the device count, so
 * the number printed in the table is the one the lookup returns while the device list stays the
 * same.
 */
#include <sxi_portaudio_impl.h>

#include <portaudio_calls.h>

#include <cstdio>
#include <cstring>

using sigmill::detail::pa;

void sxi_print_devices()
{
    const int n = pa().GetDeviceCount();
    if (n < 0)
        return;
    printf("Number of devices found = %d\n", n);
    for (int i = 0; i < n; i++) {
        const PaDeviceInfo* info = pa().GetDeviceInfo(i);
        printf("--------------------------------------- device #%d\n", i);
        if (!info)
            continue;
        const PaHostApiInfo* host = pa().GetHostApiInfo(info->hostApi);
        // Without host API data the defaults become paNoDevice, which is negative and so equals no
        // index of this loop.
        const char* host_name = host ? host->name : "";
        const int host_in = host ? host->defaultInputDevice : paNoDevice;
        const int host_out = host ? host->defaultOutputDevice : paNoDevice;
        // Remembers that an input mark has opened the bracket, so that the output mark continues
        // it with a comma: a device that is both overall defaults prints "[ Default Input, Default
        // Output ]".
        bool open = false;
        if (i == pa().GetDefaultInputDevice()) {
            printf("[ Default Input");
            open = true;
        } else if (i == host_in) {
            printf("[ Default %s Input", host_name);
            open = true;
        }
        if (i == pa().GetDefaultOutputDevice()) {
            printf(open ? "," : "[");
            printf(" Default Output");
            printf(" ]\n");
        } else if (i == host_out) {
            printf(open ? "," : "[");
            printf(" Default %s Output", host_name);
            printf(" ]\n");
        } else if (open) {
            printf(" ]\n");
        }
        printf("Name                        = %s\n", info->name);
        printf("Host API                    = %s\n", host_name);
        printf("Max inputs = %d", info->maxInputChannels);
        printf(", Max outputs = %d\n", info->maxOutputChannels);
        printf("Default low input latency   = %8.3f\n", info->defaultLowInputLatency);
        printf("Default low output latency  = %8.3f\n", info->defaultLowOutputLatency);
        printf("Default high input latency  = %8.3f\n", info->defaultHighInputLatency);
        printf("Default high output latency = %8.3f\n", info->defaultHighOutputLatency);
    }
    fflush(stdout);
}

int sxi_pa_find_device_by_name(const char* device_name)
{
    const size_t len = strlen(device_name);
    for (int i = 0; i < pa().GetDeviceCount(); i++) {
        const PaDeviceInfo* info = pa().GetDeviceInfo(i);
        // Only the first len characters count, so "hw:1" also matches a device named "hw:10" if
        // that has the lower index.
        if (info && strncmp(device_name, info->name, len) == 0)
            return i;
    }
    return -1;
}
