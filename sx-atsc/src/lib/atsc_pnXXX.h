#pragma once
// The PN511 and PN63 sequences of the ATSC field sync, one byte 0 or 1 per
// bit in transmission order.

extern const unsigned char atsc_pn511[511];
extern const unsigned char atsc_pn63[63];
