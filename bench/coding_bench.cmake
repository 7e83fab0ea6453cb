# libfec is the peer the convolutional decoder is measured against.
find_library(SX_LIBFEC fec)
find_path(SX_LIBFEC_INCLUDE fec.h)
if(SX_LIBFEC AND SX_LIBFEC_INCLUDE)
  set(SX_BENCH_LIBS ${SX_LIBFEC})
else()
  message(STATUS "coding_bench skipped: libfec not found")
  set(SX_BENCH_SKIP ON)
endif()
