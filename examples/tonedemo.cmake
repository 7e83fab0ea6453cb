# tonedemo plays through the audio module and is an installed program.
set(SX_EXAMPLE_LIBS sigmill-audio)
if(NOT TARGET sigmill-audio)
  set(SX_EXAMPLE_SKIP ON)
endif()
set(SX_EXAMPLE_INSTALL ON)
