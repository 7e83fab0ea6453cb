/*
 * Expands the PN bit tables into the training levels of both fields once, then answers each lookup
 * from those stored arrays.
 */
#include "field_sync_training.h"

#include <atsc_pnXXX.h>

void init_field_sync_common(float* p, int which_field)
{
    auto level = [](int bit) { return bit ? 5.0f : -5.0f; };
    int i = 0;
    p[i++] = level(1);
    p[i++] = level(0);
    p[i++] = level(0);
    p[i++] = level(1);
    for (int j = 0; j < 511; j++)
        p[i++] = level(atsc_pn511[j]);
    for (int j = 0; j < 63; j++)
        p[i++] = level(atsc_pn63[j]);
    // XOR with the low bit of which_field flips these bits in field 1 only, so offsets 4 + 511 +
    // 63 = 578 to 640 change sign between the fields.
    for (int j = 0; j < 63; j++)
        p[i++] = level(atsc_pn63[j] ^ (which_field & 1));
    for (int j = 0; j < 63; j++)
        p[i++] = level(atsc_pn63[j]);
}

namespace {
struct training_sequences {
    float field_1[FIELD_SYNC_TRAINING_LENGTH];
    float field_2[FIELD_SYNC_TRAINING_LENGTH];
    training_sequences()
    {
        init_field_sync_common(field_1, 0);
        init_field_sync_common(field_2, 1);
    }
};
} // namespace

float get_field_sync_training_sequence(int which_field, int offset)
{
    static const training_sequences sequences; // initialised once, thread-safe
    return (which_field & 1) ? sequences.field_2[offset] : sequences.field_1[offset];
}
