# The profiler's tests run the program: build it with the tests.
add_dependencies(${SX_TEST_TARGET} tessel_profile)
