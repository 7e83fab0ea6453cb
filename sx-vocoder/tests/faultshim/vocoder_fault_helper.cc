// Makes each GSM and codec2 block once and prints the text of what stopped
// it, one line per block ("made" when nothing did).
#include <vocoder_codec2_decode_ps.h>
#include <vocoder_codec2_encode_sp.h>
#include <vocoder_gsm_fr_decode_ps.h>
#include <vocoder_gsm_fr_encode_sp.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

int main()
{
    std::vector<std::function<void()>> makers = {
        [] { vocoder_make_gsm_fr_encode_sp(); }, [] { vocoder_make_gsm_fr_decode_ps(); },
        [] { vocoder_make_codec2_encode_sp(); }, [] { vocoder_make_codec2_decode_ps(); }};
    for (auto& make : makers) {
        try {
            make();
            std::puts("made");
        } catch (const std::runtime_error& e) {
            std::puts(e.what());
        }
    }
    return 0;
}
