# The digital modulation benchmarks compare against liquid-dsp (and zlib
# for the CRC); both, and the module, must be there.
find_library(SX_LIQUID_LIB liquid)
find_path(SX_LIQUID_INCLUDE liquid/liquid.h)
find_package(ZLIB QUIET)
if(NOT TARGET sigmill-digital)
  message(STATUS "digital_bench skipped: sigmill-digital is not built")
  set(SX_BENCH_SKIP ON)
elseif(NOT SX_LIQUID_LIB OR NOT SX_LIQUID_INCLUDE OR NOT ZLIB_FOUND)
  message(STATUS "digital_bench skipped: liquid-dsp or zlib not found")
  set(SX_BENCH_SKIP ON)
else()
  set(SX_BENCH_LIBS sigmill-digital ${SX_LIQUID_LIB} ZLIB::ZLIB)
endif()
