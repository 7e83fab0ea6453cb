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
// else on the backend of highest priority. An empty device_name lets the
// backend take its own default device; ok_to_block says whether work may
// wait for the device. A sampling rate below 1 is refused with
// std::invalid_argument, whatever the backend.
audio_sink_sptr audio_make_sink(int sampling_rate, std::string device_name = "",
                                bool ok_to_block = true);
