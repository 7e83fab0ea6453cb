#include "microtune_4937_eval_board.h"

#include <microtune_4937.h>
#include <scoped_claim.h>

microtune_4937_eval_board::microtune_4937_eval_board(int which_pp)
    : microtune_xxxx_eval_board(which_pp)
{
    d_tuner = std::make_shared<microtune_4937>(d_i2c, 0x61);
    // Data bit 2 set and bits 0, 1 and 3 cleared: the board's own lines.
    scoped_claim<ppio> claim(*d_ppio);
    int t = d_ppio->read_data();
    d_ppio->write_data(static_cast<unsigned char>((t & 0xF0) | 0x04));
}

bool microtune_4937_eval_board::set_AGC(float v)
{
    return set_agc_curve(v, 1.5f, 0.0037481259f);
}
