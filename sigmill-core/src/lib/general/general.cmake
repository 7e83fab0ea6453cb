# The Viterbi decoder's trellis loops need the full vectoriser.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/lib/general/ccsds_k7_code.cc
                            TARGET_DIRECTORY sigmill-core PROPERTIES COMPILE_OPTIONS "-O3")
