# The trellis decoders, measured against libfec's Viterbi decoder.
find_library(SX_LIBFEC fec)
find_path(SX_LIBFEC_INCLUDE fec.h)
if(TARGET sigmill-trellis AND SX_LIBFEC AND SX_LIBFEC_INCLUDE)
  set(SX_BENCH_LIBS sigmill-trellis ${SX_LIBFEC})
else()
  message(STATUS "trellis_bench skipped: needs sigmill-trellis and libfec")
  set(SX_BENCH_SKIP ON)
endif()
