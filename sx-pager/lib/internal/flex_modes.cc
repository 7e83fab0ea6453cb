#include "flex_modes.h"

const int num_flex_modes = 4;

const flex_mode_t flex_modes[] = {
    {0x870C78F3, 1600, 2},
    {0xB0684F97, 1600, 4},
    {0xDEA0215F, 3200, 4},
    {0x4C7CB383, 3200, 4},
};

char flex_bcd[17] = "0123456789 U -][";

const char* flex_page_desc[8] = {"ENC", "UNK", "TON", "NUM", "SPN", "ALN", "BIN", "NNM"};

int find_flex_mode(int sync)
{
    for (int i = 0; i < num_flex_modes; i++)
        if (flex_modes[i].sync == static_cast<uint32_t>(sync))
            return i;
    return -1;
}
