# The display-surface tests run sinks that draw while another is made in
# child processes, with the runtime tests' runner.
if(TARGET ${SX_TEST_TARGET})
  sx_test_child_processes(${SX_TEST_TARGET})
endif()
