#pragma once
/* ADPCM of ITU-T G.726: the adaptive quantiser and predictor shared by the
 * G.721 (32 kbit/s) and G.723 (24 and 40 kbit/s) coders. */

#ifdef __cplusplus
extern "C" {
#endif

/* Coding selectors of the coders' input and output. */
#define AUDIO_ENCODING_ULAW 1
#define AUDIO_ENCODING_ALAW 2
#define AUDIO_ENCODING_LINEAR 3

/* The state of one coder, carried from sample to sample. */
struct g72x_state {
    long yl;     /* locked (steady-state) scale factor, 19 bits */
    short yu;    /* unlocked (non-steady-state) scale factor */
    short dms;   /* short-term mean of the speed-control weight */
    short dml;   /* long-term mean of the speed-control weight */
    short ap;    /* speed-control parameter: weight of yu against yl */
    short a[2];  /* pole-section coefficients */
    short b[6];  /* zero-section coefficients */
    short pk[2]; /* signs of the last two partial reconstructions */
    short dq[6]; /* last six quantised differences, in floating form */
    short sr[2]; /* last two reconstructed samples, in floating form */
    char td;     /* tone detected at the previous sample */
};
typedef struct g72x_state g72x_state;

void g72x_init_state(g72x_state* state);
int predictor_zero(g72x_state* state);
int predictor_pole(g72x_state* state);
int step_size(g72x_state* state);
int quantize(int d, int y, const short* table, int size);
int reconstruct(int sign, int dqln, int y);
void update(int code_size, int y, int wi, int fi, int dq, int sr, int dqsez, g72x_state* state);
int tandem_adjust_alaw(int sr, int se, int y, int i, int sign, const short* qtab);
int tandem_adjust_ulaw(int sr, int se, int y, int i, int sign, const short* qtab);

/* Encoders return the code (or -1 for an unknown input coding); decoders
 * return the sample or code of the output coding (or -1). */
int g721_encoder(int sample, int in_coding, g72x_state* state);
int g721_decoder(int code, int out_coding, g72x_state* state);
int g723_24_encoder(int sample, int in_coding, g72x_state* state);
int g723_24_decoder(int code, int out_coding, g72x_state* state);
int g723_40_encoder(int sample, int in_coding, g72x_state* state);
int g723_40_decoder(int code, int out_coding, g72x_state* state);

#ifdef __cplusplus
}
#endif
