/*
 * Puts a 4702 tuner on the shared board's I2C bus; its RF gain voltage rises from 1 V to 4 V.
 */
#include "microtune_4702_eval_board.h"

#include <microtune_4702.h>

microtune_4702_eval_board::microtune_4702_eval_board(int which_pp)
    : microtune_xxxx_eval_board(which_pp)
{
    d_tuner = std::make_shared<microtune_4702>(d_i2c, 0x60);
}

bool microtune_4702_eval_board::set_AGC(float v)
{
    return set_agc_curve(v, 1.0f, 0.0044977511f);
}
