# The ATSC symbol coding benchmarks need the ATSC module.
if(TARGET sigmill-atsc)
  set(SX_BENCH_LIBS sigmill-atsc)
else()
  message(STATUS "atsc_bench skipped: sigmill-atsc not built")
  set(SX_BENCH_SKIP ON)
endif()
