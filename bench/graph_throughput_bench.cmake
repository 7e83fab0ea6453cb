# The FFT yardstick calls FFTW directly.
pkg_check_modules(SX_BENCH_FFTW3F QUIET IMPORTED_TARGET fftw3f)
if(SX_BENCH_FFTW3F_FOUND)
  set(SX_BENCH_LIBS PkgConfig::SX_BENCH_FFTW3F)
else()
  message(STATUS "${SX_BENCH_TARGET}: fftw3f not found, benchmark skipped")
  set(SX_BENCH_SKIP ON)
endif()
