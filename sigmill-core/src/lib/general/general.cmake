# The Viterbi decoder's trellis and quantisation loops need the full
# vectoriser.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/lib/general/ccsds_k7_code.cc
                            ${CMAKE_CURRENT_SOURCE_DIR}/src/lib/general/sx_decode_ccsds_27_fb.cc
                            TARGET_DIRECTORY sigmill-core PROPERTIES COMPILE_OPTIONS "-O3")
