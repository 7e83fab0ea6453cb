# nbfm_demo plays through the audio module from the FunCube Dongle and is an
# installed program.
set(SX_EXAMPLE_LIBS sigmill-fcd sigmill-audio Boost::program_options)
if(NOT TARGET sigmill-fcd)
  set(SX_EXAMPLE_SKIP ON)
endif()
set(SX_EXAMPLE_INSTALL ON)
