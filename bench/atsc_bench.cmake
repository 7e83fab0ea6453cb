# The ATSC benchmarks need the ATSC module; liquid-dsp is the equaliser's
# peer.
if(TARGET sigmill-atsc)
  include(${CMAKE_CURRENT_LIST_DIR}/liquid_peer.cmake)
  if(NOT SX_BENCH_SKIP)
    list(APPEND SX_BENCH_LIBS sigmill-atsc)
  endif()
else()
  message(STATUS "atsc_bench skipped: sigmill-atsc not built")
  set(SX_BENCH_SKIP ON)
endif()
