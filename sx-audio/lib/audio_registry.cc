/*
 * Keeps the lists of sink and source factories and turns a request for an audio block into a call
 * of one of them. Backends append entries through audio_register_sink and audio_register_source;
 * later audio_make_sink and audio_make_source check the rate, read the preference and pass the
 * list to the shared template choose, which picks an entry and returns what its factory makes.
 * Registration has to come first, since an empty list throws.
 */
#include <audio_registry.h>

#include <sx_prefs.h>

#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// The backend that the preference names; "auto" names none.
std::string default_arch_name()
{
    return sx_prefs::singleton()->get_string("audio", "audio_module", "auto");
}

// Walks the entries in registration order: a name match wins at once,
// otherwise the first entry of strictly highest priority is kept.
template <typename Entry, typename Sptr>
Sptr choose(const std::vector<Entry>& registry, const std::string& preferred, int sampling_rate,
            const std::string& device_name, bool ok_to_block, const char* empty_text,
            bool report_fallback)
{
    // front on an empty vector is undefined behaviour, so this test has to come before it.
    if (registry.empty())
        throw std::runtime_error(empty_text);
    Entry best = registry.front();
    for (const Entry& e : registry) {
        // Strictly greater, so a tie keeps the earlier entry: with priorities 100, 200, 200 the
        // second is kept. Between backends in different source files that order is not fixed by
        // the language.
        if (e.prio > best.prio)
            best = e;
        // A name match returns whatever its priority: if "oss" at 100 is preferred, an entry of
        // 200 seen earlier is passed over. Of two entries with the same name the first is used.
        if (e.arch == preferred)
            return e.factory(sampling_rate, device_name, ok_to_block);
    }
    // "auto" asks for no particular backend, so reaching this point with it is nothing to report.
    if (report_fallback && preferred != "auto") {
        std::cerr << "Could not find audio architecture \"" << preferred << "\" in registry."
                  << std::endl;
        std::cerr << "    Defaulting to the first available architecture..." << std::endl;
    }
    return best.factory(sampling_rate, device_name, ok_to_block);
}

// No backend can open a device at a rate below one sample per second, and
// some would pass such a rate on to the device unchecked.
void check_sampling_rate(const char* operation, int sampling_rate)
{
    if (sampling_rate < 1)
        throw std::invalid_argument(std::string(operation) +
                                    ": sampling rate must be at least 1, not " +
                                    std::to_string(sampling_rate));
}

} // namespace

// These constructors need not set up sx_sync_block, because as a virtual base it is initialised by
// the concrete backend class.
audio_sink::audio_sink() = default;
audio_sink::~audio_sink() = default;
audio_source::audio_source() = default;
audio_source::~audio_source() = default;

std::vector<sink_entry_t>& get_sink_registry()
{
    static std::vector<sink_entry_t> registry;
    return registry;
}

std::vector<source_entry_t>& get_source_registry()
{
    static std::vector<source_entry_t> registry;
    return registry;
}

void audio_register_sink(reg_prio_type prio, const std::string& arch, sink_factory_t factory)
{
    get_sink_registry().push_back(sink_entry_t{prio, arch, factory});
}

void audio_register_source(reg_prio_type prio, const std::string& arch, source_factory_t factory)
{
    get_source_registry().push_back(source_entry_t{prio, arch, factory});
}

audio_sink_sptr sxi_audio_choose_sink(const std::vector<sink_entry_t>& registry,
                                      const std::string& preferred, int sampling_rate,
                                      const std::string& device_name, bool ok_to_block)
{
    return choose<sink_entry_t, audio_sink_sptr>(registry, preferred, sampling_rate, device_name,
                                                 ok_to_block, "no available audio sink factories",
                                                 true);
}

audio_source_sptr sxi_audio_choose_source(const std::vector<source_entry_t>& registry,
                                          const std::string& preferred, int sampling_rate,
                                          const std::string& device_name, bool ok_to_block)
{
    // The final false keeps a source quiet when the preferred name is not found; the fallback
    // entry is used just the same.
    return choose<source_entry_t, audio_source_sptr>(registry, preferred, sampling_rate,
                                                     device_name, ok_to_block,
                                                     "no available audio source factories", false);
}

audio_sink_sptr audio_make_sink(int sampling_rate, std::string device_name, bool ok_to_block)
{
    // The rate is checked before the registry, so a rate of 0 gives std::invalid_argument even if
    // no backend is registered.
    check_sampling_rate("audio_make_sink", sampling_rate);
    std::vector<sink_entry_t>& registry = get_sink_registry();
    if (registry.empty())
        throw std::runtime_error("no available audio sink factories");
    return sxi_audio_choose_sink(registry, default_arch_name(), sampling_rate, device_name,
                                 ok_to_block);
}

audio_source_sptr audio_make_source(int sampling_rate, std::string device_name, bool ok_to_block)
{
    check_sampling_rate("audio_make_source", sampling_rate);
    std::vector<source_entry_t>& registry = get_source_registry();
    if (registry.empty())
        throw std::runtime_error("no available audio source factories");
    // default_arch_name reads the same preference for sinks and sources, so a name registered for
    // sinks alone falls back to priority here.
    return sxi_audio_choose_source(registry, default_arch_name(), sampling_rate, device_name,
                                   ok_to_block);
}
