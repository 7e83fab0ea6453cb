# The display tests drive widgets through Qt's test library. The executable
# exports its symbols so that the sanitizer runtimes find the suppression
# hooks of the Qt fixture.
if(TARGET ${SX_TEST_TARGET})
  target_link_libraries(${SX_TEST_TARGET} PRIVATE Qt5::Test)
  set_target_properties(${SX_TEST_TARGET} PROPERTIES ENABLE_EXPORTS ON)
endif()

# The platform tests start Qt in helper processes of their own, through the
# core tests' runner.
add_executable(qtgui_platform_helper "${CMAKE_CURRENT_LIST_DIR}/platformhelper/qtgui_platform_helper.cc")
target_link_libraries(qtgui_platform_helper PRIVATE sigmill-qtgui)
if(TARGET ${SX_TEST_TARGET})
  sx_test_child_processes(${SX_TEST_TARGET})
  add_dependencies(${SX_TEST_TARGET} qtgui_platform_helper)
  target_compile_definitions(${SX_TEST_TARGET} PRIVATE
    SX_QTGUI_PLATFORM_HELPER="$<TARGET_FILE:qtgui_platform_helper>")
endif()
