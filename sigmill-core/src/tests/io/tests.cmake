# The I/O tests share the scratch directories and child-process helpers of
# the runtime tests.
if(TARGET ${SX_TEST_TARGET})
  target_sources(${SX_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../runtime/child_process_support.cc")
  target_include_directories(${SX_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../runtime")
endif()
