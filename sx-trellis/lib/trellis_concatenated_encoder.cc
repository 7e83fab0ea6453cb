/*
 * Encodes blocks of d_K symbols with two state machines joined by an interleaver. A factory calls
 * the constructor, which checks everything that later serves as a table index, and work then
 * passes one block at a time to encode_block. No machine state survives a block; d_buffer is
 * scratch space for the serial code and carries nothing between blocks. The macros at the end
 * instantiate the classes for both codes and define their named factories.
 */
#include "trellis_concatenated_encoder.h"

#include "trellis_checks.h"
#include "trellis_pccc_encoder.h"
#include "trellis_sccc_encoder.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <algorithm>
#include <string>

namespace {
// The general form has no body, so an item type without a specialization below fails at link time.
template <typename T> const char* type_suffix();
template <> const char* type_suffix<uint8_t>()
{
    return "b";
}
template <> const char* type_suffix<int16_t>()
{
    return "s";
}
template <> const char* type_suffix<int32_t>()
{
    return "i";
}

template <trellis_concatenation C, typename IN_T, typename OUT_T> std::string block_name()
{
    // The first piece is made a std::string so that + joins text rather than adding pointers.
    // Serial with int16_t in and int32_t out gives sccc_encoder_si.
    return std::string(C == trellis_concatenation::parallel ? "pccc" : "sccc") + "_encoder_" +
           type_suffix<IN_T>() + type_suffix<OUT_T>();
}
} // namespace

// The constructor is private and this function is its friend, so the object is created with new
// here. fetch_initial_sptr returns a pointer that has to be cast back to the encoder's own class.
template <trellis_concatenation C, typename IN_T, typename OUT_T>
std::shared_ptr<trellis_concatenated_encoder<C, IN_T, OUT_T>>
trellis_make_concatenated_encoder(const fsm& FSM1, int ST10, const fsm& FSM2, int ST20,
                                  const interleaver& INTERLEAVER, int K)
{
    return std::dynamic_pointer_cast<trellis_concatenated_encoder<C, IN_T, OUT_T>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new trellis_concatenated_encoder<C, IN_T, OUT_T>(FSM1, ST10, FSM2, ST20, INTERLEAVER,
                                                             K)));
}

template <trellis_concatenation C, typename IN_T, typename OUT_T>
trellis_concatenated_encoder<C, IN_T, OUT_T>::trellis_concatenated_encoder(
    const fsm& FSM1, int ST10, const fsm& FSM2, int ST20, const interleaver& INTERLEAVER, int K)
    : sx_sync_block(block_name<C, IN_T, OUT_T>(), sx_make_io_signature(1, 1, sizeof(IN_T)),
                    sx_make_io_signature(1, 1, sizeof(OUT_T))),
      d_FSM1(FSM1), d_ST10(ST10), d_FSM2(FSM2), d_ST20(ST20), d_INTERLEAVER(INTERLEAVER), d_K(K)
{
    // This comes first, so a K below 1 is refused before K is used as the buffer size. It also
    // makes work receive whole blocks.
    set_output_multiple(K);
    const std::string name = block_name<C, IN_T, OUT_T>();
    // Unlike the decoders, an encoder needs a definite start, so a negative state is refused too.
    trellis_detail::check_state(d_FSM1, ST10, name.c_str());
    trellis_detail::check_state(d_FSM2, ST20, name.c_str());
    // encode_block reads INTER[j] for every j below d_K.
    if (INTERLEAVER.K() != K)
        throw std::invalid_argument(name + ": interleaver length differs from K");
    if (C == trellis_concatenation::serial) {
        // encode_block uses FSM1's outputs as FSM2's inputs without testing them again, so the
        // bound must be established here.
        if (FSM1.O() > FSM2.I())
            throw std::invalid_argument(name + ": FSM1 outputs exceed FSM2 inputs (O1 > I2)");
        // Sized once, so that encoding a block allocates nothing; the parallel code leaves it
        // empty.
        d_buffer.assign(K, 0);
    }
}

// Both tables are laid out by state, with one entry per input: state s and symbol x are found at s
// * I + x. In either code a bad symbol throws before any of this block's outputs are written.
template <trellis_concatenation C, typename IN_T, typename OUT_T>
void trellis_concatenated_encoder<C, IN_T, OUT_T>::encode_block(const IN_T* x, OUT_T* y)
{
    const int I1 = d_FSM1.I(), I2 = d_FSM2.I(), O2 = d_FSM2.O();
    const int *NS1 = d_FSM1.NS().data(), *OS1 = d_FSM1.OS().data();
    const int *NS2 = d_FSM2.NS().data(), *OS2 = d_FSM2.OS().data();
    const int* INTER = d_INTERLEAVER.INTER().data();
    int s1 = d_ST10, s2 = d_ST20;
    if (C == trellis_concatenation::parallel) {
        // Both machines read the same symbols: all must be inputs of both
        // before any is used, since FSM2 reads them out of order.
        const int I = std::min(I1, I2);
        // The results are dropped; the call is made for its exception. With I1 = 4 and I2 = 2,
        // symbol 2 is refused although FSM1 would take it.
        for (int j = 0; j < d_K; j++)
            trellis_detail::input_symbol(x[j], I);
        for (int j = 0; j < d_K; j++) {
            const int t1 = s1 * I1 + static_cast<int>(x[j]);
            const int t2 = s2 * I2 + static_cast<int>(x[INTER[j]]);
            // The pair is packed into one number with FSM1's output as the high digit: outputs 2
            // and 3 with O2 = 4 give 2 * 4 + 3 = 11.
            y[j] = static_cast<OUT_T>(OS1[t1] * O2 + OS2[t2]);
            s1 = NS1[t1];
            s2 = NS2[t2];
        }
        return;
    }
    int* w = d_buffer.data();
    // FSM1 must finish the whole block first, because the interleaver can ask for any of its
    // outputs, even for the first step of FSM2.
    for (int j = 0; j < d_K; j++) {
        const int t1 = s1 * I1 + trellis_detail::input_symbol(x[j], I1);
        w[j] = OS1[t1];
        s1 = NS1[t1];
    }
    for (int j = 0; j < d_K; j++) {
        const int t2 = s2 * I2 + w[INTER[j]];
        y[j] = static_cast<OUT_T>(OS2[t2]);
        s2 = NS2[t2];
    }
}

template <trellis_concatenation C, typename IN_T, typename OUT_T>
int trellis_concatenated_encoder<C, IN_T, OUT_T>::work(int noutput_items,
                                                       std::vector<const void*>& input_items,
                                                       std::vector<void*>& output_items)
{
    const IN_T* in = static_cast<const IN_T*>(input_items[0]);
    OUT_T* out = static_cast<OUT_T*>(output_items[0]);
    // Here b counts items, not blocks: with d_K = 4 and 8 items, the blocks start at 0 and 4.
    for (int b = 0; b + d_K <= noutput_items; b += d_K)
        encode_block(in + b, out + b);
    return noutput_items;
}

// Instantiates one encoder class and defines its factory under a plain name; pccc with suffix bs
// gives trellis_make_pccc_encoder_bs.
#define TRELLIS_CONCATENATED_MEMBER(kind, C, IN_T, OUT_T, suffix)                                  \
    template class trellis_concatenated_encoder<trellis_concatenation::C, IN_T, OUT_T>;            \
    trellis_##kind##_encoder_##suffix##_sptr trellis_make_##kind##_encoder_##suffix(               \
        const fsm& FSM1, int ST10, const fsm& FSM2, int ST20, const interleaver& INTERLEAVER,      \
        int K)                                                                                     \
    {                                                                                              \
        return trellis_make_concatenated_encoder<trellis_concatenation::C, IN_T, OUT_T>(           \
            FSM1, ST10, FSM2, ST20, INTERLEAVER, K);                                               \
    }

// Six type pairs, in which the output item is at least as wide as the input item. The suffix must
// agree with the two types, since type_suffix builds the block's name from them separately.
#define TRELLIS_CONCATENATED_FAMILY(kind, C)                                                       \
    TRELLIS_CONCATENATED_MEMBER(kind, C, uint8_t, uint8_t, bb)                                     \
    TRELLIS_CONCATENATED_MEMBER(kind, C, uint8_t, int16_t, bs)                                     \
    TRELLIS_CONCATENATED_MEMBER(kind, C, uint8_t, int32_t, bi)                                     \
    TRELLIS_CONCATENATED_MEMBER(kind, C, int16_t, int16_t, ss)                                     \
    TRELLIS_CONCATENATED_MEMBER(kind, C, int16_t, int32_t, si)                                     \
    TRELLIS_CONCATENATED_MEMBER(kind, C, int32_t, int32_t, ii)

TRELLIS_CONCATENATED_FAMILY(pccc, parallel)
TRELLIS_CONCATENATED_FAMILY(sccc, serial)
