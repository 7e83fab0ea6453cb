# Extras of the audio tests: the scripted ALSA PCM plugin that the tests'
# .asoundrc loads by path, and ALSA itself for the fixture's calls.
add_library(asound_module_pcm_sxtest MODULE "${CMAKE_CURRENT_LIST_DIR}/pcmplugin/sxtest_pcm.c")
target_link_libraries(asound_module_pcm_sxtest PRIVATE PkgConfig::ALSA)
# ALSA exports the entry point under its versioned name only in PIC builds.
target_compile_definitions(asound_module_pcm_sxtest PRIVATE PIC)
# Loaded by aplay as well as by the tests, so never built with a sanitizer.
set_property(TARGET asound_module_pcm_sxtest PROPERTY COMPILE_OPTIONS -Wall -Wextra)
set_property(TARGET asound_module_pcm_sxtest PROPERTY LINK_OPTIONS "")
set_target_properties(asound_module_pcm_sxtest PROPERTIES PREFIX "lib")

if(TARGET ${SX_TEST_TARGET})
  add_dependencies(${SX_TEST_TARGET} asound_module_pcm_sxtest)
  target_link_libraries(${SX_TEST_TARGET} PRIVATE PkgConfig::ALSA)
  target_compile_definitions(${SX_TEST_TARGET} PRIVATE
    SX_TEST_PCM_PLUGIN="$<TARGET_FILE:asound_module_pcm_sxtest>")
endif()

# Child processes (the example program) through the core tests' runner.
if(TARGET ${SX_TEST_TARGET})
  sx_test_child_processes(${SX_TEST_TARGET})
  add_dependencies(${SX_TEST_TARGET} tonedemo)
  target_compile_definitions(${SX_TEST_TARGET} PRIVATE
    SX_TONEDEMO="${CMAKE_BINARY_DIR}/examples/tonedemo"
    SX_TONEDEMO_DEMO="${CMAKE_SOURCE_DIR}/examples/tonedemo_demo.sh")
endif()

# The JACK test client runs as its own process.
add_executable(jack_probe_helper "${CMAKE_CURRENT_LIST_DIR}/jackprobe/jack_probe_helper.cc")
target_link_libraries(jack_probe_helper PRIVATE PkgConfig::JACK)
if(TARGET ${SX_TEST_TARGET})
  add_dependencies(${SX_TEST_TARGET} jack_probe_helper)
  target_compile_definitions(${SX_TEST_TARGET} PRIVATE
    SX_JACK_PROBE_HELPER="$<TARGET_FILE:jack_probe_helper>")
endif()
