#pragma once
// The registry of audio backends: each backend enters one sink and one
// source factory, with a name and a priority, while the module is loaded;
// audio_make_sink and audio_make_source choose among them.

#include <audio_sink.h>
#include <audio_source.h>

#include <string>
#include <vector>

typedef int reg_prio_type;

typedef audio_sink_sptr (*sink_factory_t)(int sampling_rate, const std::string& device_name,
                                          bool ok_to_block);
typedef audio_source_sptr (*source_factory_t)(int sampling_rate, const std::string& device_name,
                                              bool ok_to_block);

struct sink_entry_t {
    reg_prio_type prio;
    std::string arch;
    sink_factory_t factory;
};

struct source_entry_t {
    reg_prio_type prio;
    std::string arch;
    source_factory_t factory;
};

// Appends a registration; no check for duplicates or empty names. Called by
// the backends' file-static registration objects.
void audio_register_sink(reg_prio_type prio, const std::string& arch, sink_factory_t factory);
void audio_register_source(reg_prio_type prio, const std::string& arch, source_factory_t factory);

// The registries in registration order, built empty on first use so that a
// registration during another unit's static initialisation always finds them.
std::vector<sink_entry_t>& get_sink_registry();
std::vector<source_entry_t>& get_source_registry();

// The choice of audio_make_sink and audio_make_source over any registry:
// the entry named by the preferred name, else the first of highest
// priority. For sinks a name other than "auto" that matches nothing is
// reported on the standard error stream. An empty registry throws
// std::runtime_error "no available audio sink factories" (or source).
audio_sink_sptr sxi_audio_choose_sink(const std::vector<sink_entry_t>& registry,
                                      const std::string& preferred, int sampling_rate,
                                      const std::string& device_name, bool ok_to_block);
audio_source_sptr sxi_audio_choose_source(const std::vector<source_entry_t>& registry,
                                          const std::string& preferred, int sampling_rate,
                                          const std::string& device_name, bool ok_to_block);
