#pragma once
// Abstract audio input block and the factory that picks its backend.

#include <sx_sync_block.h>

#include <memory>
#include <string>

// The public base of every audio input backend; the twin of audio_sink.
class audio_source : public virtual sx_sync_block {
  public:
    ~audio_source() override;

  protected:
    audio_source();
};

typedef std::shared_ptr<audio_source> audio_source_sptr;

// A source on the preferred backend, else on the backend of highest
// priority. It records one float output per channel (full scale -1 to 1; a
// stereo-only device may be read as one mono output, the mean of both).
//   `sampling_rate`: frames per second (Hz) to record at; a rate below 1 is
//     refused with std::invalid_argument, whatever the backend.
//   `device_name`: the backend's device (an ALSA PCM such as "hw:0,0");
//     empty takes the backend's default device.
//   `ok_to_block`: true lets work wait for samples from the device; false
//     lets a backend that can hand out silence instead (PortAudio) do so.
audio_source_sptr audio_make_source(int sampling_rate, std::string device_name = "",
                                    bool ok_to_block = true);
