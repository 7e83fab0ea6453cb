// A JACK client for the audio tests, run as a process of its own so that
// the samples it exchanges with the blocks' ports cross a process boundary
// (as they do between real JACK clients).
//
//   jack_probe_helper CLIENT REC-FILE PLAY-FILE
//
// Opens CLIENT on the default server with an input port "rec", whose every
// cycle is appended to REC-FILE, and an output port "play", which plays the
// floats of PLAY-FILE once and then silence. Writes "ready" on its standard
// output once active and runs until its standard input closes.

#include <jack/jack.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

jack_port_t* rec_port;
jack_port_t* play_port;
FILE* rec_file;
std::vector<float> to_play;
size_t played = 0;

int process(jack_nframes_t nframes, void*)
{
    const float* in = static_cast<const float*>(jack_port_get_buffer(rec_port, nframes));
    float* out = static_cast<float*>(jack_port_get_buffer(play_port, nframes));
    for (jack_nframes_t i = 0; i < nframes; i++)
        out[i] = played + i < to_play.size() ? to_play[played + i] : 0.0f;
    played += nframes;
    // A test helper, not real-time code: file output here is harmless.
    fwrite(in, sizeof(float), nframes, rec_file);
    fflush(rec_file);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: jack_probe_helper CLIENT REC-FILE PLAY-FILE\n");
        return 2;
    }
    std::ifstream play(argv[3], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(play)),
                            std::istreambuf_iterator<char>());
    to_play.resize(bytes.size() / sizeof(float));
    std::copy(bytes.begin(), bytes.begin() + to_play.size() * sizeof(float),
              reinterpret_cast<char*>(to_play.data()));
    rec_file = fopen(argv[2], "wb");
    if (!rec_file)
        return 1;
    jack_status_t status;
    jack_client_t* client = jack_client_open(argv[1], JackNoStartServer, &status);
    if (!client)
        return 1;
    rec_port = jack_port_register(client, "rec", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    play_port = jack_port_register(client, "play", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, process, nullptr);
    if (!rec_port || !play_port || jack_activate(client) != 0)
        return 1;
    printf("ready\n");
    fflush(stdout);
    while (getchar() != EOF) {
    }
    jack_client_close(client);
    fclose(rec_file);
    return 0;
}
