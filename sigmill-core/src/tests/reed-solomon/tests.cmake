# The self-test program, and a copy of it built around a decoder that
# corrects nothing, for its failure path; both run through the core tests'
# child-process runner.
set(_rs_dir "${CMAKE_SOURCE_DIR}/sigmill-core/src/lib/reed-solomon")
add_executable(fecprobe-broken "${CMAKE_SOURCE_DIR}/sigmill-core/src/apps/fecprobe.c"
               "${_rs_dir}/init_rs_char.c" "${_rs_dir}/encode_rs_char.c"
               "${CMAKE_CURRENT_LIST_DIR}/broken_decoder.c")
target_include_directories(fecprobe-broken PRIVATE "${_rs_dir}")
if(TARGET ${SX_TEST_TARGET})
  sx_test_child_processes(${SX_TEST_TARGET})
  add_dependencies(${SX_TEST_TARGET} fecprobe fecprobe-broken)
  target_compile_definitions(${SX_TEST_TARGET} PRIVATE
    SX_FECPROBE_BROKEN="$<TARGET_FILE:fecprobe-broken>")
endif()
