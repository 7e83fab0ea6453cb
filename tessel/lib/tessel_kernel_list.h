/*
 * Describes a set of signal-processing kernels once, as data for the preprocessor, so that code
 * needing something for each kernel can generate it from the same entries. Nothing is declared or
 * defined here: the includer passes in a macro of its own, and that macro decides what an entry
 * becomes, such as a prototype, a table slot or a forwarding wrapper. The two includes supply the
 * complex and fixed-width integer types that the parameter lists name, which matter only once an
 * expansion uses them. The count at the end is a separate literal, not derived from the list, so
 * adding or removing an entry means changing it by hand.
 */
#pragma once
// The kernel list: every kernel of the library with its parameters and the
// names by which they are forwarded, in the order of the machine table.
//
// TESSEL_KERNEL_LIST(X) expands X(name, (parameters), (arguments)) once per
// kernel. Parameters are the outputs, then the inputs, then the scalars, then
// the count: a number of points, or of bytes where the parameter is called
// num_bytes (that many bytes divided by the element size are processed).

#include <tessel_complex.h>

#include <cstdint>

// X must take three arguments; the inner parentheses stop commas in a signature from splitting it.
// With X(name, params, args) defined as "void name params;", the popcnt entry becomes "void
// tessel_64u_popcnt_a (uint64_t * out, uint64_t value);", while "name args" forms a call. Nothing
// separates entries, so X supplies any semicolon or comma. Argument names must match that entry's
// parameters. Check the count's unit: tessel_32fc_index_max_16u_a takes bytes,
// tessel_32f_index_max_16u_a points; 32 bytes of int16_t are 16 values. The popcnt and
// branch_4_state_8 entries have no count. Don't put // comments inside: spliced lines would be
// swallowed.
#define TESSEL_KERNEL_LIST(X)                                                                      \
    X(tessel_32fc_s32fc_multiply_32fc_a,                                                           \
      (tessel_32fc_t * c, const tessel_32fc_t* a, tessel_32fc_t scalar, unsigned int num_points),  \
      (c, a, scalar, num_points))                                                                  \
    X(tessel_16ic_s32f_deinterleave_32f_x2_a,                                                      \
      (float* i_buffer, float* q_buffer, const tessel_16ic_t* in, float scalar,                    \
       unsigned int num_points),                                                                   \
      (i_buffer, q_buffer, in, scalar, num_points))                                                \
    X(tessel_32fc_s32f_deinterleave_real_16i_a,                                                    \
      (int16_t * i_buffer, const tessel_32fc_t* in, float scalar, unsigned int num_points),        \
      (i_buffer, in, scalar, num_points))                                                          \
    X(tessel_32fc_x2_square_dist_32f_a,                                                            \
      (float* target, const tessel_32fc_t* src0, const tessel_32fc_t* points,                      \
       unsigned int num_bytes),                                                                    \
      (target, src0, points, num_bytes))                                                           \
    X(tessel_32f_x2_interleave_32fc_a,                                                             \
      (tessel_32fc_t * out, const float* i_buffer, const float* q_buffer,                          \
       unsigned int num_points),                                                                   \
      (out, i_buffer, q_buffer, num_points))                                                       \
    X(tessel_64f_convert_32f_a, (float* out, const double* in, unsigned int num_points),           \
      (out, in, num_points))                                                                       \
    X(tessel_32f_s32f_convert_16i_a,                                                               \
      (int16_t * out, const float* in, float scalar, unsigned int num_points),                     \
      (out, in, scalar, num_points))                                                               \
    X(tessel_8ic_deinterleave_real_16i_a,                                                          \
      (int16_t * i_buffer, const tessel_8ic_t* in, unsigned int num_points),                       \
      (i_buffer, in, num_points))                                                                  \
    X(tessel_32fc_s32fc_multiply_32fc_u,                                                           \
      (tessel_32fc_t * c, const tessel_32fc_t* a, tessel_32fc_t scalar, unsigned int num_points),  \
      (c, a, scalar, num_points))                                                                  \
    X(tessel_32f_x2_s32f_interleave_16ic_a,                                                        \
      (tessel_16ic_t * out, const float* i_buffer, const float* q_buffer, float scalar,            \
       unsigned int num_points),                                                                   \
      (out, i_buffer, q_buffer, scalar, num_points))                                               \
    X(tessel_32fc_index_max_16u_a,                                                                 \
      (uint32_t * target, const tessel_32fc_t* src0, unsigned int num_bytes),                      \
      (target, src0, num_bytes))                                                                   \
    X(tessel_32fc_s32f_power_spectrum_32f_a,                                                       \
      (float* log_power, const tessel_32fc_t* in, float normalization, unsigned int num_points),   \
      (log_power, in, normalization, num_points))                                                  \
    X(tessel_32f_x2_add_32f_a,                                                                     \
      (float* c, const float* a, const float* b, unsigned int num_points), (c, a, b, num_points))  \
    X(tessel_32fc_s32f_power_32fc_a,                                                               \
      (tessel_32fc_t * c, const tessel_32fc_t* a, float power, unsigned int num_points),           \
      (c, a, power, num_points))                                                                   \
    X(tessel_64u_popcnt_a, (uint64_t * out, uint64_t value), (out, value))                         \
    X(tessel_32i_x2_or_32i_a,                                                                      \
      (int32_t * c, const int32_t* a, const int32_t* b, unsigned int num_points),                  \
      (c, a, b, num_points))                                                                       \
    X(tessel_16ic_deinterleave_real_8i_a,                                                          \
      (int8_t * i_buffer, const tessel_16ic_t* in, unsigned int num_points),                       \
      (i_buffer, in, num_points))                                                                  \
    X(tessel_32fc_x2_s32f_square_dist_scalar_mult_32f_a,                                           \
      (float* target, const tessel_32fc_t* src0, const tessel_32fc_t* points, float scalar,        \
       unsigned int num_bytes),                                                                    \
      (target, src0, points, scalar, num_bytes))                                                   \
    X(tessel_32f_x2_subtract_32f_a,                                                                \
      (float* c, const float* a, const float* b, unsigned int num_points), (c, a, b, num_points))  \
    X(tessel_8ic_x2_multiply_conjugate_16ic_a,                                                     \
      (tessel_16ic_t * c, const tessel_8ic_t* a, const tessel_8ic_t* b, unsigned int num_points),  \
      (c, a, b, num_points))                                                                       \
    X(tessel_32f_x2_multiply_32f_a,                                                                \
      (float* c, const float* a, const float* b, unsigned int num_points), (c, a, b, num_points))  \
    X(tessel_16i_s32f_convert_32f_a,                                                               \
      (float* out, const int16_t* in, float scalar, unsigned int num_points),                      \
      (out, in, scalar, num_points))                                                               \
    X(tessel_32f_s32f_convert_8i_u,                                                                \
      (int8_t * out, const float* in, float scalar, unsigned int num_points),                      \
      (out, in, scalar, num_points))                                                               \
    X(tessel_32f_x2_max_32f_a,                                                                     \
      (float* c, const float* a, const float* b, unsigned int num_points), (c, a, b, num_points))  \
    X(tessel_32f_s32f_convert_8i_a,                                                                \
      (int8_t * out, const float* in, float scalar, unsigned int num_points),                      \
      (out, in, scalar, num_points))                                                               \
    X(tessel_32fc_x2_conjugate_dot_prod_32fc_u,                                                    \
      (tessel_32fc_t * result, const tessel_32fc_t* a, const tessel_32fc_t* b,                     \
       unsigned int num_bytes),                                                                    \
      (result, a, b, num_bytes))                                                                   \
    X(tessel_32f_x2_dot_prod_32f_a,                                                                \
      (float* result, const float* a, const float* b, unsigned int num_points),                    \
      (result, a, b, num_points))                                                                  \
    X(tessel_32fc_deinterleave_real_64f_a,                                                         \
      (double* i_buffer, const tessel_32fc_t* in, unsigned int num_points),                        \
      (i_buffer, in, num_points))                                                                  \
    X(tessel_32fc_x2_multiply_32fc_a,                                                              \
      (tessel_32fc_t * c, const tessel_32fc_t* a, const tessel_32fc_t* b,                          \
       unsigned int num_points),                                                                   \
      (c, a, b, num_points))                                                                       \
    X(tessel_16i_s32f_convert_32f_u,                                                               \
      (float* out, const int16_t* in, float scalar, unsigned int num_points),                      \
      (out, in, scalar, num_points))                                                               \
    X(tessel_32fc_deinterleave_real_32f_a,                                                         \
      (float* i_buffer, const tessel_32fc_t* in, unsigned int num_points),                         \
      (i_buffer, in, num_points))                                                                  \
    X(tessel_32fc_x2_dot_prod_32fc_u,                                                              \
      (tessel_32fc_t * result, const tessel_32fc_t* a, const tessel_32fc_t* b,                     \
       unsigned int num_points),                                                                   \
      (result, a, b, num_points))                                                                  \
    X(tessel_32f_s32f_calc_spectral_noise_floor_32f_a,                                             \
      (float* noise_floor, const float* in, float exclusion, unsigned int num_points),             \
      (noise_floor, in, exclusion, num_points))                                                    \
    X(tessel_32f_x2_divide_32f_a,                                                                  \
      (float* c, const float* a, const float* b, unsigned int num_points), (c, a, b, num_points))  \
    X(tessel_32fc_conjugate_32fc_u,                                                                \
      (tessel_32fc_t * c, const tessel_32fc_t* a, unsigned int num_points), (c, a, num_points))    \
    X(tessel_16ic_s32f_magnitude_32f_a,                                                            \
      (float* magnitude, const tessel_16ic_t* in, float scalar, unsigned int num_points),          \
      (magnitude, in, scalar, num_points))                                                         \
    X(tessel_32f_s32f_multiply_32f_a,                                                              \
      (float* c, const float* a, float scalar, unsigned int num_points),                           \
      (c, a, scalar, num_points))                                                                  \
    X(tessel_16i_branch_4_state_8_a,                                                               \
      (int16_t * target, const int16_t* src0, const uint8_t* const* permuters,                     \
       const int16_t* cntl2, const int16_t* cntl3, const int16_t* scalars),                        \
      (target, src0, permuters, cntl2, cntl3, scalars))                                            \
    X(tessel_16i_x4_quad_max_star_16i_a,                                                           \
      (int16_t * target, const int16_t* src0, const int16_t* src1, const int16_t* src2,            \
       const int16_t* src3, unsigned int num_bytes),                                               \
      (target, src0, src1, src2, src3, num_bytes))                                                 \
    X(tessel_16i_convert_8i_u, (int8_t * out, const int16_t* in, unsigned int num_points),         \
      (out, in, num_points))                                                                       \
    X(tessel_32f_s32f_multiply_32f_u,                                                              \
      (float* c, const float* a, float scalar, unsigned int num_points),                           \
      (c, a, scalar, num_points))                                                                  \
    X(tessel_32fc_conjugate_32fc_a,                                                                \
      (tessel_32fc_t * c, const tessel_32fc_t* a, unsigned int num_points), (c, a, num_points))    \
    X(tessel_32u_byteswap_a, (uint32_t * vec, unsigned int num_points), (vec, num_points))         \
    X(tessel_32fc_s32f_x2_power_spectral_density_32f_a,                                            \
      (float* log_power, const tessel_32fc_t* in, float normalization, float rbw,                  \
       unsigned int num_points),                                                                   \
      (log_power, in, normalization, rbw, num_points))                                             \
    X(tessel_32fc_x2_conjugate_dot_prod_32fc_a,                                                    \
      (tessel_32fc_t * result, const tessel_32fc_t* a, const tessel_32fc_t* b,                     \
       unsigned int num_bytes),                                                                    \
      (result, a, b, num_bytes))                                                                   \
    X(tessel_16i_x5_add_quad_16i_x4_a,                                                             \
      (int16_t * target0, int16_t * target1, int16_t * target2, int16_t * target3,                 \
       const int16_t* src0, const int16_t* src1, const int16_t* src2, const int16_t* src3,         \
       const int16_t* src4, unsigned int num_bytes),                                               \
      (target0, target1, target2, target3, src0, src1, src2, src3, src4, num_bytes))               \
    X(tessel_8ic_s32f_deinterleave_32f_x2_a,                                                       \
      (float* i_buffer, float* q_buffer, const tessel_8ic_t* in, float scalar,                     \
       unsigned int num_points),                                                                   \
      (i_buffer, q_buffer, in, scalar, num_points))                                                \
    X(tessel_32fc_x2_multiply_conjugate_32fc_a,                                                    \
      (tessel_32fc_t * c, const tessel_32fc_t* a, const tessel_32fc_t* b,                          \
       unsigned int num_points),                                                                   \
      (c, a, b, num_points))                                                                       \
    X(tessel_32f_x2_dot_prod_32f_u,                                                                \
      (float* result, const float* a, const float* b, unsigned int num_points),                    \
      (result, a, b, num_points))                                                                  \
    X(tessel_8ic_deinterleave_real_8i_a,                                                           \
      (int8_t * i_buffer, const tessel_8ic_t* in, unsigned int num_points),                        \
      (i_buffer, in, num_points))                                                                  \
    X(tessel_32fc_32f_multiply_32fc_a,                                                             \
      (tessel_32fc_t * c, const tessel_32fc_t* a, const float* b, unsigned int num_points),        \
      (c, a, b, num_points))                                                                       \
    X(tessel_32fc_magnitude_32f_a,                                                                 \
      (float* magnitude, const tessel_32fc_t* in, unsigned int num_points),                        \
      (magnitude, in, num_points))                                                                 \
    X(tessel_32f_convert_64f_u, (double* out, const float* in, unsigned int num_points),           \
      (out, in, num_points))                                                                       \
    X(tessel_32fc_s32f_atan2_32f_a,                                                                \
      (float* out, const tessel_32fc_t* in, float normalize_factor, unsigned int num_points),      \
      (out, in, normalize_factor, num_points))                                                     \
    X(tessel_32f_convert_64f_a, (double* out, const float* in, unsigned int num_points),           \
      (out, in, num_points))                                                                       \
    X(tessel_16u_byteswap_a, (uint16_t * vec, unsigned int num_points), (vec, num_points))         \
    X(tessel_16ic_s32f_deinterleave_real_32f_a,                                                    \
      (float* i_buffer, const tessel_16ic_t* in, float scalar, unsigned int num_points),           \
      (i_buffer, in, scalar, num_points))                                                          \
    X(tessel_32fc_x2_multiply_conjugate_32fc_u,                                                    \
      (tessel_32fc_t * c, const tessel_32fc_t* a, const tessel_32fc_t* b,                          \
       unsigned int num_points),                                                                   \
      (c, a, b, num_points))                                                                       \
    X(tessel_16i_permute_and_scalar_add_a,                                                         \
      (int16_t * target, const int16_t* src0, const int16_t* permute_indexes,                      \
       const int16_t* cntl0, const int16_t* cntl1, const int16_t* cntl2, const int16_t* cntl3,     \
       const int16_t* scalars, unsigned int num_bytes),                                            \
      (target, src0, permute_indexes, cntl0, cntl1, cntl2, cntl3, scalars, num_bytes))             \
    X(tessel_32f_s32f_32f_fm_detect_32f_a,                                                         \
      (float* out, const float* in, float bound, float* saved_value, unsigned int num_points),     \
      (out, in, bound, saved_value, num_points))                                                   \
    X(tessel_8i_s32f_convert_32f_a,                                                                \
      (float* out, const int8_t* in, float scalar, unsigned int num_points),                       \
      (out, in, scalar, num_points))                                                               \
    X(tessel_32f_stddev_and_mean_32f_x2_a,                                                         \
      (float* stddev, float* mean, const float* in, unsigned int num_points),                      \
      (stddev, mean, in, num_points))                                                              \
    X(tessel_16i_convert_8i_a, (int8_t * out, const int16_t* in, unsigned int num_points),         \
      (out, in, num_points))                                                                       \
    X(tessel_8i_convert_16i_u, (int16_t * out, const int8_t* in, unsigned int num_points),         \
      (out, in, num_points))                                                                       \
    X(tessel_32fc_magnitude_squared_32f_a,                                                         \
      (float* magnitude, const tessel_32fc_t* in, unsigned int num_points),                        \
      (magnitude, in, num_points))                                                                 \
    X(tessel_64u_byteswap_a, (uint64_t * vec, unsigned int num_points), (vec, num_points))         \
    X(tessel_32fc_deinterleave_64f_x2_a,                                                           \
      (double* i_buffer, double* q_buffer, const tessel_32fc_t* in, unsigned int num_points),      \
      (i_buffer, q_buffer, in, num_points))                                                        \
    X(tessel_16i_max_star_16i_a, (int16_t * target, const int16_t* src0, unsigned int num_bytes),  \
      (target, src0, num_bytes))                                                                   \
    X(tessel_64f_x2_min_64f_a,                                                                     \
      (double* c, const double* a, const double* b, unsigned int num_points),                      \
      (c, a, b, num_points))                                                                       \
    X(tessel_8i_convert_16i_a, (int16_t * out, const int8_t* in, unsigned int num_points),         \
      (out, in, num_points))                                                                       \
    X(tessel_32f_x3_sum_of_poly_32f_a,                                                             \
      (float* target, const float* src0, const float* center_point_array, const float* cutoff,     \
       unsigned int num_bytes),                                                                    \
      (target, src0, center_point_array, cutoff, num_bytes))                                       \
    X(tessel_8ic_s32f_deinterleave_real_32f_a,                                                     \
      (float* i_buffer, const tessel_8ic_t* in, float scalar, unsigned int num_points),            \
      (i_buffer, in, scalar, num_points))                                                          \
    X(tessel_32f_s32f_power_32f_a,                                                                 \
      (float* c, const float* a, float power, unsigned int num_points), (c, a, power, num_points)) \
    X(tessel_32i_s32f_convert_32f_u,                                                               \
      (float* out, const int32_t* in, float scalar, unsigned int num_points),                      \
      (out, in, scalar, num_points))                                                               \
    X(tessel_32f_s32f_convert_32i_u,                                                               \
      (int32_t * out, const float* in, float scalar, unsigned int num_points),                     \
      (out, in, scalar, num_points))                                                               \
    X(tessel_32f_x2_add_32f_u,                                                                     \
      (float* c, const float* a, const float* b, unsigned int num_points), (c, a, b, num_points))  \
    X(tessel_16i_max_star_horizontal_16i_a,                                                        \
      (int16_t * target, const int16_t* src0, unsigned int num_bytes), (target, src0, num_bytes))  \
    X(tessel_8i_s32f_convert_32f_u,                                                                \
      (float* out, const int8_t* in, float scalar, unsigned int num_points),                       \
      (out, in, scalar, num_points))                                                               \
    X(tessel_32f_s32f_convert_16i_u,                                                               \
      (int16_t * out, const float* in, float scalar, unsigned int num_points),                     \
      (out, in, scalar, num_points))                                                               \
    X(tessel_32fc_deinterleave_imag_32f_a,                                                         \
      (float* q_buffer, const tessel_32fc_t* in, unsigned int num_points),                         \
      (q_buffer, in, num_points))                                                                  \
    X(tessel_16ic_magnitude_16i_a,                                                                 \
      (int16_t * magnitude, const tessel_16ic_t* in, unsigned int num_points),                     \
      (magnitude, in, num_points))                                                                 \
    X(tessel_32fc_magnitude_32f_u,                                                                 \
      (float* magnitude, const tessel_32fc_t* in, unsigned int num_points),                        \
      (magnitude, in, num_points))                                                                 \
    X(tessel_32f_s32f_normalize_a, (float* vec, float scalar, unsigned int num_points),            \
      (vec, scalar, num_points))                                                                   \
    X(tessel_32f_s32f_stddev_32f_a,                                                                \
      (float* stddev, const float* in, float mean, unsigned int num_points),                       \
      (stddev, in, mean, num_points))                                                              \
    X(tessel_32fc_x2_multiply_32fc_u,                                                              \
      (tessel_32fc_t * c, const tessel_32fc_t* a, const tessel_32fc_t* b,                          \
       unsigned int num_points),                                                                   \
      (c, a, b, num_points))                                                                       \
    X(tessel_32f_s32f_convert_32i_a,                                                               \
      (int32_t * out, const float* in, float scalar, unsigned int num_points),                     \
      (out, in, scalar, num_points))                                                               \
    X(tessel_16ic_deinterleave_16i_x2_a,                                                           \
      (int16_t * i_buffer, int16_t * q_buffer, const tessel_16ic_t* in, unsigned int num_points),  \
      (i_buffer, q_buffer, in, num_points))                                                        \
    X(tessel_32fc_x2_dot_prod_32fc_a,                                                              \
      (tessel_32fc_t * result, const tessel_32fc_t* a, const tessel_32fc_t* b,                     \
       unsigned int num_points),                                                                   \
      (result, a, b, num_points))                                                                  \
    X(tessel_8ic_deinterleave_16i_x2_a,                                                            \
      (int16_t * i_buffer, int16_t * q_buffer, const tessel_8ic_t* in, unsigned int num_points),   \
      (i_buffer, q_buffer, in, num_points))                                                        \
    X(tessel_32i_x2_and_32i_a,                                                                     \
      (int32_t * c, const int32_t* a, const int32_t* b, unsigned int num_points),                  \
      (c, a, b, num_points))                                                                       \
    X(tessel_32i_s32f_convert_32f_a,                                                               \
      (float* out, const int32_t* in, float scalar, unsigned int num_points),                      \
      (out, in, scalar, num_points))                                                               \
    X(tessel_32fc_s32f_magnitude_16i_a,                                                            \
      (int16_t * magnitude, const tessel_32fc_t* in, float scalar, unsigned int num_points),       \
      (magnitude, in, scalar, num_points))                                                         \
    X(tessel_32f_x2_multiply_32f_u,                                                                \
      (float* c, const float* a, const float* b, unsigned int num_points), (c, a, b, num_points))  \
    X(tessel_64f_x2_max_64f_a,                                                                     \
      (double* c, const double* a, const double* b, unsigned int num_points),                      \
      (c, a, b, num_points))                                                                       \
    X(tessel_64f_convert_32f_u, (float* out, const double* in, unsigned int num_points),           \
      (out, in, num_points))                                                                       \
    X(tessel_32fc_deinterleave_32f_x2_a,                                                           \
      (float* i_buffer, float* q_buffer, const tessel_32fc_t* in, unsigned int num_points),        \
      (i_buffer, q_buffer, in, num_points))                                                        \
    X(tessel_8ic_x2_s32f_multiply_conjugate_32fc_a,                                                \
      (tessel_32fc_t * c, const tessel_8ic_t* a, const tessel_8ic_t* b, float scalar,              \
       unsigned int num_points),                                                                   \
      (c, a, b, scalar, num_points))                                                               \
    X(tessel_32f_sqrt_32f_a, (float* c, const float* a, unsigned int num_points),                  \
      (c, a, num_points))                                                                          \
    X(tessel_32f_accumulator_s32f_a, (float* result, const float* in, unsigned int num_points),    \
      (result, in, num_points))                                                                    \
    X(tessel_32f_index_max_16u_a, (uint32_t * target, const float* src0, unsigned int num_points), \
      (target, src0, num_points))                                                                  \
    X(tessel_32f_x2_min_32f_a,                                                                     \
      (float* c, const float* a, const float* b, unsigned int num_points), (c, a, b, num_points))  \
    X(tessel_32fc_magnitude_squared_32f_u,                                                         \
      (float* magnitude, const tessel_32fc_t* in, unsigned int num_points),                        \
      (magnitude, in, num_points))                                                                 \
    X(tessel_16ic_deinterleave_real_16i_a,                                                         \
      (int16_t * i_buffer, const tessel_16ic_t* in, unsigned int num_points),                      \
      (i_buffer, in, num_points))                                                                  \
    X(tessel_32u_popcnt_a, (uint32_t * out, uint32_t value), (out, value))

// Number of kernels in TESSEL_KERNEL_LIST.
#define TESSEL_KERNEL_COUNT 104
