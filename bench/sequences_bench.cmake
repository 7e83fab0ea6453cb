# liquid-dsp is the peer of the shift-register benchmarks.
include(${CMAKE_CURRENT_LIST_DIR}/liquid_peer.cmake)
