#pragma once
// Blocks that map symbol indices to symbols of D values from a table; one
// class per pair of input and output item types.

#include <sx_sync_interpolator.h>
#include <sx_types.h>

#include <cstdint>
#include <vector>

template <typename IN_T, typename OUT_T> class sx_chunks_to_symbols;

template <typename IN_T, typename OUT_T>
std::shared_ptr<sx_chunks_to_symbols<IN_T, OUT_T>>
sx_make_chunks_to_symbols(const std::vector<OUT_T>& symbol_table, int D);

// Reads each input item as a symbol index v and writes the `D` entries
// D * v ... D * v + D - 1 of `symbol_table` as D consecutive output items
// (floats or complex numbers, the table's type). The table is copied
// at construction; its length must be a multiple of D. An index outside the
// table (negative, or at or past length / D) yields D zero items. Input s
// feeds output s; the graph must connect as many outputs as inputs. D below 1
// raises std::invalid_argument "sx_block::set_output_multiple", a table
// length that is not a multiple of D std::invalid_argument.
template <typename IN_T, typename OUT_T> class sx_chunks_to_symbols : public sx_sync_interpolator {
  public:
    bool check_topology(int ninputs, int noutputs) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_chunks_to_symbols<IN_T, OUT_T>>
    sx_make_chunks_to_symbols<IN_T, OUT_T>(const std::vector<OUT_T>& symbol_table, int D);
    sx_chunks_to_symbols(const std::vector<OUT_T>& symbol_table, int D);

    int d_D;
    std::vector<OUT_T> d_symbol_table;
};

typedef sx_chunks_to_symbols<uint8_t, sx_complex> sx_chunks_to_symbols_bc;
typedef sx_chunks_to_symbols<uint8_t, float> sx_chunks_to_symbols_bf;
typedef sx_chunks_to_symbols<int16_t, sx_complex> sx_chunks_to_symbols_sc;
typedef sx_chunks_to_symbols<int16_t, float> sx_chunks_to_symbols_sf;
typedef sx_chunks_to_symbols<int32_t, sx_complex> sx_chunks_to_symbols_ic;
typedef sx_chunks_to_symbols<int32_t, float> sx_chunks_to_symbols_if;

typedef std::shared_ptr<sx_chunks_to_symbols_bc> sx_chunks_to_symbols_bc_sptr;
typedef std::shared_ptr<sx_chunks_to_symbols_bf> sx_chunks_to_symbols_bf_sptr;
typedef std::shared_ptr<sx_chunks_to_symbols_sc> sx_chunks_to_symbols_sc_sptr;
typedef std::shared_ptr<sx_chunks_to_symbols_sf> sx_chunks_to_symbols_sf_sptr;
typedef std::shared_ptr<sx_chunks_to_symbols_ic> sx_chunks_to_symbols_ic_sptr;
typedef std::shared_ptr<sx_chunks_to_symbols_if> sx_chunks_to_symbols_if_sptr;

sx_chunks_to_symbols_bc_sptr
sx_make_chunks_to_symbols_bc(const std::vector<sx_complex>& symbol_table, int D);
sx_chunks_to_symbols_bf_sptr sx_make_chunks_to_symbols_bf(const std::vector<float>& symbol_table,
                                                          int D);
sx_chunks_to_symbols_sc_sptr
sx_make_chunks_to_symbols_sc(const std::vector<sx_complex>& symbol_table, int D);
sx_chunks_to_symbols_sf_sptr sx_make_chunks_to_symbols_sf(const std::vector<float>& symbol_table,
                                                          int D);
sx_chunks_to_symbols_ic_sptr
sx_make_chunks_to_symbols_ic(const std::vector<sx_complex>& symbol_table, int D);
sx_chunks_to_symbols_if_sptr sx_make_chunks_to_symbols_if(const std::vector<float>& symbol_table,
                                                          int D);
