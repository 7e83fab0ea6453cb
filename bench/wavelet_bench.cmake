# The wavelet benchmark needs the wavelet module; its peer is GSL itself.
if(NOT TARGET sigmill-wavelet)
  message(STATUS "wavelet_bench skipped: sigmill-wavelet was not built")
  set(SX_BENCH_SKIP ON)
else()
  set(SX_BENCH_LIBS sigmill-wavelet)
endif()
