# The block tests also reach the internal tables and the corrector.
if(TARGET ${SX_TEST_TARGET})
  target_link_libraries(${SX_TEST_TARGET} PRIVATE sigmill-pager-internal)
endif()
