/* Codes 16-bit samples (or decodes codes) with one G.72x rate, for the
 * tests to run a build of the codec that differs from the library's.
 *
 * Usage: g72x_tool 24|32|40 enc|dec <in> <out>
 * enc reads 16-bit samples and writes one code per byte; dec reads one code
 * per byte and writes the linear samples' low 16 bits. */
#include "g72x.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    int (*enc)(int, int, g72x_state*) = NULL;
    int (*dec)(int, int, g72x_state*) = NULL;
    g72x_state state;
    FILE *in, *out;

    if (argc != 5)
        return 2;
    if (!strcmp(argv[1], "24")) {
        enc = g723_24_encoder;
        dec = g723_24_decoder;
    } else if (!strcmp(argv[1], "32")) {
        enc = g721_encoder;
        dec = g721_decoder;
    } else if (!strcmp(argv[1], "40")) {
        enc = g723_40_encoder;
        dec = g723_40_decoder;
    } else {
        return 2;
    }
    in = fopen(argv[3], "rb");
    out = fopen(argv[4], "wb");
    if (!in || !out)
        return 1;
    g72x_init_state(&state);
    if (!strcmp(argv[2], "enc")) {
        short s;
        while (fread(&s, sizeof s, 1, in) == 1) {
            unsigned char c = (unsigned char)enc(s, AUDIO_ENCODING_LINEAR, &state);
            fwrite(&c, 1, 1, out);
        }
    } else {
        unsigned char c;
        while (fread(&c, 1, 1, in) == 1) {
            short s = (short)dec(c, AUDIO_ENCODING_LINEAR, &state);
            fwrite(&s, sizeof s, 1, out);
        }
    }
    fclose(in);
    return fclose(out) == 0 ? 0 : 1;
}
