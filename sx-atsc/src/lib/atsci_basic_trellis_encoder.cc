#include "atsci_basic_trellis_encoder.h"

const unsigned char atsci_basic_trellis_encoder::next_state[32] = {
    0, 1, 4, 5, 2, 3, 6, 7, 1, 0, 5, 4, 3, 2, 7, 6, 4, 5, 0, 1, 6, 7, 2, 3, 5, 4, 1, 0, 7, 6, 3, 2,
};

const unsigned char atsci_basic_trellis_encoder::out_symbol[32] = {
    0, 2, 4, 6, 1, 3, 5, 7, 0, 2, 4, 6, 1, 3, 5, 7, 4, 6, 0, 2, 5, 7, 1, 3, 4, 6, 0, 2, 5, 7, 1, 3,
};
