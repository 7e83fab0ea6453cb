#pragma once
// Abstract audio output block and the factory that picks its backend.

#include <sx_sync_block.h>

#include <memory>
#include <string>

// The public base of every audio output backend. Each backend derives from
// it and builds the virtual sx_sync_block base itself, with its own name and
// signatures. Applications never name a backend: audio_make_sink chooses one.
class audio_sink : public virtual sx_sync_block {
  public:
    ~audio_sink() override;

  protected:
    audio_sink();
};

typedef std::shared_ptr<audio_sink> audio_sink_sptr;

// A sink on the backend that the preference "audio"/"audio_module" names,
// else on the backend of highest priority. It plays one float input per
// channel (full scale -1 to 1; as many inputs as the device takes, a mono
// input going to both channels of a stereo-only device).
//   `sampling_rate`: frames per second (Hz) to play at; a rate below 1 is
//     refused with std::invalid_argument, whatever the backend.
//   `device_name`: the backend's device (an ALSA PCM such as "hw:0,0");
//     empty takes the backend's default device.
//   `ok_to_block`: true lets work wait for room on the device; false drops
//     what a full device cannot take.
audio_sink_sptr audio_make_sink(int sampling_rate, std::string device_name = "",
                                bool ok_to_block = true);
