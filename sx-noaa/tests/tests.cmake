# The carrier loop tests run cases that could hang in child processes with
# the runtime tests' helper.
if(TARGET ${SX_TEST_TARGET})
  target_sources(${SX_TEST_TARGET} PRIVATE
    "${CMAKE_SOURCE_DIR}/sigmill-core/src/tests/runtime/child_process_support.cc")
  target_include_directories(${SX_TEST_TARGET} PRIVATE
    "${CMAKE_SOURCE_DIR}/sigmill-core/src/tests/runtime")
endif()
