# The FunCube Dongle tests use ALSA for their scratch sound device and run
# the receiver program.
if(TARGET ${SX_TEST_TARGET})
  pkg_check_modules(FCD_TEST_ALSA REQUIRED IMPORTED_TARGET alsa)
  target_link_libraries(${SX_TEST_TARGET} PRIVATE PkgConfig::FCD_TEST_ALSA)
  add_dependencies(${SX_TEST_TARGET} nbfm_demo)
  target_compile_definitions(${SX_TEST_TARGET} PRIVATE
    SX_NBFM_DEMO="${CMAKE_BINARY_DIR}/examples/nbfm_demo")
endif()

# An emulated dongle in place of hidapi, preloaded into the receiver program.
if(TARGET ${SX_TEST_TARGET})
  add_library(sigmill-fcd-fakehid MODULE ${CMAKE_CURRENT_LIST_DIR}/fakehid/fake_hidapi.cc)
  target_include_directories(sigmill-fcd-fakehid PRIVATE
    $<TARGET_PROPERTY:PkgConfig::HIDAPI,INTERFACE_INCLUDE_DIRECTORIES>)
  add_dependencies(${SX_TEST_TARGET} sigmill-fcd-fakehid)
  target_compile_definitions(${SX_TEST_TARGET} PRIVATE
    SX_FAKE_HIDAPI="$<TARGET_FILE:sigmill-fcd-fakehid>")
endif()
