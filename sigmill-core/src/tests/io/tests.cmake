# The I/O tests share the scratch directories and child-process helpers of
# the runtime tests.
if(TARGET ${SX_TEST_TARGET})
  sx_test_child_processes(${SX_TEST_TARGET})
endif()
