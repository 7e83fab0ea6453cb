# atsc_loopback runs the ATSC transmit and receive chains of the ATSC module.
set(SX_EXAMPLE_LIBS sigmill-atsc)
if(NOT TARGET sigmill-atsc)
  set(SX_EXAMPLE_SKIP ON)
endif()
