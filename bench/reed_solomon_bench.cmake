# libfec, the peer, is loaded at run time; only dlopen is linked.
find_library(SX_LIBFEC fec)
if(SX_LIBFEC)
  set(SX_BENCH_LIBS ${CMAKE_DL_LIBS})
else()
  message(STATUS "reed_solomon_bench skipped: libfec not found")
  set(SX_BENCH_SKIP ON)
endif()
