# liquid-dsp is the peer of the loop and gain-control benchmarks.
find_path(LIQUID_INCLUDE_DIR liquid/liquid.h)
find_library(LIQUID_LIBRARY liquid)
if(LIQUID_INCLUDE_DIR AND LIQUID_LIBRARY)
  set(SX_BENCH_LIBS ${LIQUID_LIBRARY})
else()
  message(STATUS "sync_bench: liquid-dsp not found, benchmark skipped")
  set(SX_BENCH_SKIP ON)
endif()
