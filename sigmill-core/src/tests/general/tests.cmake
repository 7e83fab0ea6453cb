# libfec is the reference decoder of the convolutional-code tests; without
# it those comparisons are skipped.
find_library(SX_LIBFEC fec)
find_path(SX_LIBFEC_INCLUDE fec.h)
if(TARGET ${SX_TEST_TARGET} AND SX_LIBFEC AND SX_LIBFEC_INCLUDE)
  target_link_libraries(${SX_TEST_TARGET} PRIVATE ${SX_LIBFEC})
  target_include_directories(${SX_TEST_TARGET} PRIVATE ${SX_LIBFEC_INCLUDE})
  target_compile_definitions(${SX_TEST_TARGET} PRIVATE SX_HAVE_LIBFEC=1)
endif()

# The timing program is run by the tests.
if(TARGET ${SX_TEST_TARGET})
  add_dependencies(${SX_TEST_TARGET} vco_timer)
endif()

# The annotators' polling cases run graphs in child processes.
if(TARGET ${SX_TEST_TARGET})
  sx_test_child_processes(${SX_TEST_TARGET})
endif()
