# The timing programs are run by the tests with a short-run setting; the
# bank bounds are tested in child processes.
if(TARGET ${SX_TEST_TARGET})
  add_dependencies(${SX_TEST_TARGET} dot_timer_ccc dot_timer_ccf dot_timer_fcc
                   dot_timer_fff dot_timer_fsf dot_timer_scc)
  sx_test_child_processes(${SX_TEST_TARGET})
endif()
