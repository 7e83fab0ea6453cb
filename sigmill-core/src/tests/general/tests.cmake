# The timing program is run by the tests.
if(TARGET ${SX_TEST_TARGET})
  add_dependencies(${SX_TEST_TARGET} vco_timer)
endif()
