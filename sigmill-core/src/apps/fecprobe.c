/* Self-test of the Reed-Solomon codec: random data, random errors and
 * erasures on a table of codes, every discrepancy reported. Exits 0 when
 * every code passed, 1 otherwise. */

#include "reed_solomon.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Turns each row of Tab into a codec, which exercise_char puts through rounds of encoding, damage,
   decoding and comparison; main adds up the discrepancies it returns, and the total decides the
   exit status. Symbols have at most 8 bits, so the longest block, 255 symbols, fits the fixed byte
   arrays. The walk over Tab stops at symbol_bits 0, so that row must stay last. */
struct code {
    int symbol_bits;
    int field_poly;
    int first_root;
    int root_step;
    int parity_count;
    int trials;
};

static const struct code Tab[] = {
    {2, 0x7, 1, 1, 1, 10},    {3, 0xb, 1, 1, 2, 10},       {4, 0x13, 1, 1, 4, 10},
    {5, 0x25, 1, 1, 6, 10},   {6, 0x43, 1, 1, 8, 10},      {7, 0x89, 1, 1, 10, 10},
    {8, 0x11d, 1, 1, 32, 10}, {8, 0x187, 112, 11, 32, 10}, {0, 0, 0, 0, 0, 0},
};

/* Each trial runs once for every error count from 0 to np / 2, the most that np parity symbols can
   correct without location hints. With np = 32 and 10 trials that makes 17 * 10 = 170 blocks. One
   bad block can add several discrepancies to the result. */
int exercise_char(void* handle, int trials)
{
    const struct sx_rs_codec* rs = (const struct sx_rs_codec*)handle;
    const int nn = rs->block_length;
    const int np = rs->parity_count;
    const int kk = nn - np;
    unsigned char block[256], tblock[256];
    int errlocs[256], derrlocs[256];
    int errors = 0;

    while (trials-- > 0) {
        for (int errval = 0; errval <= np / 2; errval++) {
            /* nn is 2^symbol_bits - 1 and so doubles as a bit mask: with 3 bits, random() & 7
               gives symbols from 0 to 7. */
            for (int i = 0; i < kk; i++)
                block[i] = (unsigned char)(random() & nn);
            encode_rs_char(handle, block, &block[kk]);

            memcpy(tblock, block, (size_t)nn);
            memset(errlocs, 0, sizeof errlocs);
            int erasures = 0;
            for (int i = 0; i < errval; i++) {
                int value;
                /* A zero would leave the symbol unchanged in the XOR below, and errval would
                   overstate the damage. */
                do
                    value = (int)(random() & nn);
                while (value == 0);
                int pos;
                /* Positions must differ, or two changes to one symbol would be counted as two
                   errors. */
                do
                    pos = (int)(random() % nn);
                while (errlocs[pos] != 0);
                errlocs[pos] = 1;
                /* About half of the errors are disclosed to the decoder as erasures; it has to
                   locate the others itself. */
                if (random() & 1)
                    derrlocs[erasures++] = pos;
                tblock[pos] ^= (unsigned char)value;
            }

            /* derrlocs carries the erasure positions in, and the loop below reads it as the
               positions the decoder reports back. A negative result skips that loop. */
            const int derrors = decode_rs_char(handle, tblock, derrlocs, erasures);
            if (derrors != errval) {
                printf("(%d,%d):", nn, kk);
                printf(" decoder says %d errors, true number is %d\n", derrors, errval);
                errors++;
            }
            for (int i = 0; i < derrors; i++) {
                if (errlocs[derrlocs[i]] == 0) {
                    printf("(%d,%d):", nn, kk);
                    printf(" decoder indicates error in location %d without error\n", i);
                    errors++;
                }
            }
            if (memcmp(tblock, block, (size_t)nn) != 0) {
                printf("(%d,%d):", nn, kk);
                printf(" uncorrected errors! output ^ input:");
                for (int i = 0; i < nn; i++)
                    printf(" %02x", tblock[i] ^ block[i]);
                printf("\n");
                errors++;
            }
        }
    }
    return errors;
}

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    srandom((unsigned int)time(NULL));
    int failures = 0;
    for (const struct code* c = Tab; c->symbol_bits != 0; c++) {
        const int nn = (1 << c->symbol_bits) - 1;
        printf("Testing (%d,%d) RS codec...", nn, nn - c->parity_count);
        fflush(stdout);
        if (c->symbol_bits > 8) {
            printf("init_rs_init support is not enabled\n");
            return 1;
        }
        void* handle = init_rs_char((unsigned int)c->symbol_bits, (unsigned int)c->field_poly,
                                    (unsigned int)c->first_root, (unsigned int)c->root_step,
                                    (unsigned int)c->parity_count);
        if (handle == NULL) {
            printf("init_rs_char failed!\n");
            continue;
        }
        const int found = exercise_char(handle, c->trials);
        if (found == 0)
            printf("OK\n");
        free_rs_char(handle);
        failures += found;
    }
    if (failures == 0) {
        printf("All codec tests passed!\n");
        return 0;
    }
    return 1;
}
