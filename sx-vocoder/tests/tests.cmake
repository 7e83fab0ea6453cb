# The block tests run programs in child processes (the runtime tests'
# helper) and a fault layer that makes the codec libraries fail to create
# their state, preloaded into a helper program; their sources sit in
# faultshim/, out of the test glob.
if(TARGET ${SX_TEST_TARGET})
  set(_voc_fault_dir "${CMAKE_CURRENT_LIST_DIR}/faultshim")
  add_library(vocoder_fault_shim SHARED "${_voc_fault_dir}/vocoder_fault_shim.c")
  add_executable(vocoder_fault_helper "${_voc_fault_dir}/vocoder_fault_helper.cc")
  target_link_libraries(vocoder_fault_helper PRIVATE sigmill-vocoder)
  sx_test_child_processes(${SX_TEST_TARGET})
  add_dependencies(${SX_TEST_TARGET} vocoder_fault_shim vocoder_fault_helper)
  target_compile_definitions(${SX_TEST_TARGET} PRIVATE
    VOC_FAULT_SHIM="$<TARGET_FILE:vocoder_fault_shim>"
    VOC_FAULT_HELPER="$<TARGET_FILE:vocoder_fault_helper>")
endif()
