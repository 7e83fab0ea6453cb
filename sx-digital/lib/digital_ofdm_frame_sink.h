#pragma once
// OFDM frame sink: equalised carriers become packets posted as messages.

#include <pending_update.h>
#include <sx_msg_queue.h>
#include <sx_sync_block.h>
#include <sx_types.h>

#include <vector>

class digital_ofdm_frame_sink;
typedef std::shared_ptr<digital_ofdm_frame_sink> digital_ofdm_frame_sink_sptr;

digital_ofdm_frame_sink_sptr digital_make_ofdm_frame_sink(
    const std::vector<sx_complex>& sym_position, const std::vector<unsigned char>& sym_value_out,
    sx_msg_queue_sptr target_queue, unsigned occupied_carriers, float phase_gain, float freq_gain);

// Input 0: the equalised occupied carriers of each symbol; input 1: one
// byte per symbol, non-zero on a frame's first (known) symbol. After each
// flagged symbol the data carriers of the mapper's map are decided against
// the points (each standing for its value's bits, least significant first)
// while a phase and frequency loop and one feedback tap per carrier follow
// the channel; the bytes start with a header of two equal 16-bit words
// (whitener offset in bits 15-12, payload length in bits 11-0) and go to the
// queue as one message per packet (code 0, param1 the whitener offset). A
// flag during a frame starts the frame over. Output 0 carries the derotated
// data-carrier values. Refused with std::invalid_argument: occupied_carriers
// not a multiple of 4, and empty, mismatched or over-long (more than 256)
// tables. set_sym_value_out may be called from any thread while the graph
// runs; new tables apply from the next symbol.
class digital_ofdm_frame_sink : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // False, with nothing changed, for empty, mismatched or over-long tables.
    bool set_sym_value_out(const std::vector<sx_complex>& sym_position,
                           const std::vector<unsigned char>& sym_value_out);
    // The value of the point nearest to x.
    unsigned char slicer(const sx_complex x);
    unsigned int demapper(const sx_complex* in, unsigned char* out);

    const std::vector<int>& subcarrier_map() const { return d_subcarrier_map; }

  private:
    friend digital_ofdm_frame_sink_sptr
    digital_make_ofdm_frame_sink(const std::vector<sx_complex>& sym_position,
                                 const std::vector<unsigned char>& sym_value_out,
                                 sx_msg_queue_sptr target_queue, unsigned occupied_carriers,
                                 float phase_gain, float freq_gain);
    digital_ofdm_frame_sink(const std::vector<sx_complex>& sym_position,
                            const std::vector<unsigned char>& sym_value_out,
                            sx_msg_queue_sptr target_queue, unsigned occupied_carriers,
                            float phase_gain, float freq_gain);

    enum state_t { STATE_SYNC_SEARCH, STATE_HAVE_SYNC, STATE_HAVE_HEADER };

    struct tables {
        std::vector<sx_complex> points;
        std::vector<unsigned char> values;
        unsigned nbits = 0;
    };
    static bool make_tables(const std::vector<sx_complex>& points,
                            const std::vector<unsigned char>& values, tables& out);
    // Index of the point nearest to x; the first of equal distances wins.
    size_t nearest(const sx_complex x) const;
    void enter_search();
    void enter_have_sync();
    void enter_have_header();
    bool header_ok() const { return (d_header >> 16) == (d_header & 0xffff); }

    sx_msg_queue_sptr d_target_queue;
    state_t d_state;
    unsigned int d_header;
    int d_headerbytelen_cnt;
    std::vector<unsigned char> d_bytes_out;
    unsigned d_occupied_carriers;
    unsigned d_byte_offset;
    unsigned char d_partial_byte;
    unsigned char d_packet[4096];
    int d_packetlen;
    int d_packet_whitener_offset;
    int d_packetlen_cnt;
    sx_complex* d_derotated_output;
    tables d_tables; // in force; work only
    pending_update<tables> d_new_tables;
    std::vector<sx_complex> d_dfe;
    unsigned char d_resid;
    unsigned d_nresid;
    float d_phase;
    float d_freq;
    float d_phase_gain;
    float d_freq_gain;
    float d_eq_gain;
    std::vector<int> d_subcarrier_map;
};
