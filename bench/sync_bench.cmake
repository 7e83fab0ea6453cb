# liquid-dsp is the peer of the loop and gain-control benchmarks.
include(${CMAKE_CURRENT_LIST_DIR}/liquid_peer.cmake)
