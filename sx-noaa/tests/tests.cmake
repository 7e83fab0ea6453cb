# The carrier loop tests run cases that could hang in child processes with
# the runtime tests' helper.
if(TARGET ${SX_TEST_TARGET})
  sx_test_child_processes(${SX_TEST_TARGET})
endif()
