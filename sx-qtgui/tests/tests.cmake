# The display tests drive widgets through Qt's test library. The executable
# exports its symbols so that the sanitizer runtimes find the suppression
# hooks of the Qt fixture.
if(TARGET ${SX_TEST_TARGET})
  target_link_libraries(${SX_TEST_TARGET} PRIVATE Qt5::Test)
  set_target_properties(${SX_TEST_TARGET} PROPERTIES ENABLE_EXPORTS ON)
endif()
