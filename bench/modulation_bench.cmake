# liquid-dsp is the peer of the modulator and demodulator benchmarks.
include(${CMAKE_CURRENT_LIST_DIR}/liquid_peer.cmake)
