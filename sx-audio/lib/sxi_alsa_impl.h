#pragma once
// Helpers shared by the ALSA sink and source while they configure a device.

#include <alsa/asoundlib.h>

#include <cstdio>

// Writes what the device's hardware-parameter space allows (access types,
// formats, channel counts, common rates) to fp.
void sxi_alsa_dump_hw_params(snd_pcm_t* pcm, snd_pcm_hw_params_t* hwparams, FILE* fp);

// Sets the first of the acceptable formats that the device takes and stores
// it in *selected_format. Reports on the standard error stream and returns
// false when none is taken or setting it fails; with verbose, names the
// format on the standard output stream.
bool sxi_alsa_pick_acceptable_format(snd_pcm_t* pcm, snd_pcm_hw_params_t* hwparams,
                                     snd_pcm_format_t acceptable_formats[], unsigned nformats,
                                     snd_pcm_format_t* selected_format, const char* error_msg_tag,
                                     bool verbose);
