#pragma once
// Copies between one float stream per channel and interleaved frames, with
// the common one- and two-channel cases written so that they vectorise.

#include <cstring>
#include <vector>

namespace sigmill {
namespace detail {

// Frames [offset, offset + nframes) of the streams into out, frame after frame.
template <typename Ptrs>
inline void interleave(const Ptrs& streams, int nchan, int offset, int nframes, float* out)
{
    if (nchan == 1) {
        std::memcpy(out, static_cast<const float*>(streams[0]) + offset,
                    size_t(nframes) * sizeof(float));
    } else if (nchan == 2) {
        const float* __restrict a = static_cast<const float*>(streams[0]) + offset;
        const float* __restrict b = static_cast<const float*>(streams[1]) + offset;
        float* __restrict o = out;
        for (int i = 0; i < nframes; i++) {
            o[2 * i] = a[i];
            o[2 * i + 1] = b[i];
        }
    } else {
        for (int c = 0; c < nchan; c++) {
            const float* in = static_cast<const float*>(streams[c]) + offset;
            for (int i = 0; i < nframes; i++)
                out[i * nchan + c] = in[i];
        }
    }
}

// nframes interleaved frames of in to positions [offset, offset + nframes)
// of the streams.
template <typename Ptrs>
inline void deinterleave(const float* in, int nchan, int nframes, Ptrs& streams, int offset)
{
    if (nchan == 1) {
        std::memcpy(static_cast<float*>(streams[0]) + offset, in, size_t(nframes) * sizeof(float));
    } else if (nchan == 2) {
        float* __restrict a = static_cast<float*>(streams[0]) + offset;
        float* __restrict b = static_cast<float*>(streams[1]) + offset;
        const float* __restrict p = in;
        for (int i = 0; i < nframes; i++) {
            a[i] = p[2 * i];
            b[i] = p[2 * i + 1];
        }
    } else {
        for (int c = 0; c < nchan; c++) {
            float* out = static_cast<float*>(streams[c]) + offset;
            for (int i = 0; i < nframes; i++)
                out[i] = in[i * nchan + c];
        }
    }
}

} // namespace detail
} // namespace sigmill
