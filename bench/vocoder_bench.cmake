# The vocoder benchmark needs the vocoder module (and its internal codecs)
# and its two peers: libavcodec's G.726 and liquid-dsp's CVSD.
pkg_check_modules(BENCH_AVCODEC QUIET IMPORTED_TARGET libavcodec libavutil)
find_library(BENCH_LIQUID liquid)
find_path(BENCH_LIQUID_INCLUDE liquid/liquid.h)
if(NOT TARGET sigmill-vocoder OR NOT BENCH_AVCODEC_FOUND OR NOT BENCH_LIQUID OR NOT BENCH_LIQUID_INCLUDE)
  message(STATUS "vocoder_bench skipped: needs sigmill-vocoder, libavcodec and liquid-dsp")
  set(SX_BENCH_SKIP ON)
else()
  set(SX_BENCH_LIBS sigmill-vocoder sigmill-vocoder-internal PkgConfig::BENCH_AVCODEC ${BENCH_LIQUID}
      ${GSM_LIBRARY})
endif()
