# Extras of the runtime tests: the fault-injection layer (preloaded into a
# helper process, so that system calls can be made to fail although the
# suite runs as root) and the helper program that runs one operation under
# it. Their sources sit in faultshim/, out of the test glob.
set(_faultshim_dir "${CMAKE_CURRENT_LIST_DIR}/faultshim")

add_library(sx_fault_shim SHARED "${_faultshim_dir}/sx_fault_shim.c")
target_link_libraries(sx_fault_shim PRIVATE ${CMAKE_DL_LIBS})

add_executable(vmcircbuf_fault_helper "${_faultshim_dir}/vmcircbuf_fault_helper.cc")
target_link_libraries(vmcircbuf_fault_helper PRIVATE sigmill-core Threads::Threads ${CMAKE_DL_LIBS})

if(TARGET ${SX_TEST_TARGET})
  add_dependencies(${SX_TEST_TARGET} sx_fault_shim vmcircbuf_fault_helper vmcircbuf_probe)
  target_compile_definitions(${SX_TEST_TARGET} PRIVATE
    SX_FAULT_SHIM="$<TARGET_FILE:sx_fault_shim>"
    SX_FAULT_HELPER="$<TARGET_FILE:vmcircbuf_fault_helper>")
endif()

# Under g++, a faulting store in these tests may also raise where it stands.
# clang++ takes -fnon-call-exceptions without acting on it, so the test that
# needs it is built for g++ alone.
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/local_sighandler_test.cc"
  PROPERTIES COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-fnon-call-exceptions>"
             COMPILE_DEFINITIONS "$<$<CXX_COMPILER_ID:GNU>:SXTEST_NON_CALL_EXCEPTIONS>")
