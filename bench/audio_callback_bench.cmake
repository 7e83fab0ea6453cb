# The PortAudio callbacks of the audio module.
if(TARGET sigmill-audio)
  set(SX_BENCH_LIBS sigmill-audio)
else()
  message(STATUS "audio_callback_bench skipped: sigmill-audio was not built")
  set(SX_BENCH_SKIP ON)
endif()
