# liquid-dsp as the peer of a benchmark: links it, or skips the benchmark
# with a message when it is missing.
find_path(LIQUID_INCLUDE_DIR liquid/liquid.h)
find_library(LIQUID_LIBRARY liquid)
if(LIQUID_INCLUDE_DIR AND LIQUID_LIBRARY)
  set(SX_BENCH_LIBS ${LIQUID_LIBRARY})
else()
  message(STATUS "liquid-dsp not found: ${SX_BENCH_TARGET} skipped")
  set(SX_BENCH_SKIP ON)
endif()
