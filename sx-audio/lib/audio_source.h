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
// priority; the arguments as for audio_make_sink.
audio_source_sptr audio_make_source(int sampling_rate, std::string device_name = "",
                                    bool ok_to_block = true);
