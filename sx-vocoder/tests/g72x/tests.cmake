# The codec tests call the internal codecs directly. A second build of the
# G.72x sources with libavcodec's three roundings runs as a helper program,
# so that the tests can compare it with libavcodec bit for bit.
if(TARGET ${SX_TEST_TARGET})
  target_link_libraries(${SX_TEST_TARGET} PRIVATE sigmill-vocoder-internal)
  set(_g72x_dir "${CMAKE_CURRENT_LIST_DIR}/../../lib/g72x")
  add_executable(g72x_libavcodec_tool "${CMAKE_CURRENT_LIST_DIR}/tools/g72x_tool.c"
    "${_g72x_dir}/g711.c" "${_g72x_dir}/g72x.c" "${_g72x_dir}/g72x_coder.c"
    "${_g72x_dir}/g721.c" "${_g72x_dir}/g723_24.c" "${_g72x_dir}/g723_40.c")
  target_compile_definitions(g72x_libavcodec_tool PRIVATE G72X_LIBAVCODEC_ROUNDING)
  target_include_directories(g72x_libavcodec_tool PRIVATE "${_g72x_dir}")
  add_dependencies(${SX_TEST_TARGET} g72x_libavcodec_tool)
  target_compile_definitions(${SX_TEST_TARGET} PRIVATE
    G72X_LIBAVCODEC_TOOL="$<TARGET_FILE:g72x_libavcodec_tool>")
endif()
