#pragma once
// The evaluation board of the Microtune 4937 (tuner at I2C address 0x61).

#include <microtune_xxxx_eval_board.h>

// RF gain voltage 1.5 V rising to 4 V over 0 to 667, then IF 2 V to 4 V.
class microtune_4937_eval_board : public microtune_xxxx_eval_board {
  public:
    explicit microtune_4937_eval_board(int which_pp = 0);
    bool set_AGC(float value) override;
};
