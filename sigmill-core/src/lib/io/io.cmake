# libFuzzer targets of the WAV header parser and the circular-file reader
# (sigmill-core/fuzz), built only on request ("ninja fuzz") and only where
# clang is found: they compile the parser sources themselves with
# -fsanitize=fuzzer,address,undefined. Run them with their seed folders,
# e.g. fuzz/fuzz_wavheader -max_total_time=600 fuzz-corpus/fuzz_wavheader
# <source>/sigmill-core/fuzz/seeds/wavheader (in the build tree).
find_program(SX_CLANGXX NAMES clang++ clang++-14)
if(SX_CLANGXX)
  set(_fuzz_dir "${CMAKE_CURRENT_SOURCE_DIR}/fuzz")
  set(_io_dir "${CMAKE_CURRENT_SOURCE_DIR}/src/lib/io")
  set(_fuzz_flags -std=c++17 -g -O1 -fno-omit-frame-pointer
                  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  set(_fuzz_outputs)
  foreach(target_src "fuzz_wavheader:sxi_wavfile.cc" "fuzz_circular_file:sx_circular_file.cc")
    string(REPLACE ":" ";" parts "${target_src}")
    list(GET parts 0 name)
    list(GET parts 1 lib_src)
    set(out "${CMAKE_BINARY_DIR}/fuzz/${name}")
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/fuzz"
              "${CMAKE_BINARY_DIR}/fuzz-corpus/${name}"
      COMMAND ${SX_CLANGXX} ${_fuzz_flags} -I "${_io_dir}" "${_fuzz_dir}/${name}.cc"
              "${_io_dir}/${lib_src}" -o "${out}"
      DEPENDS "${_fuzz_dir}/${name}.cc" "${_io_dir}/${lib_src}"
      COMMENT "libFuzzer target ${name}")
    list(APPEND _fuzz_outputs "${out}")
  endforeach()
  add_custom_target(fuzz DEPENDS ${_fuzz_outputs})
else()
  message(STATUS "clang++ not found: libFuzzer targets skipped")
endif()
