# Shared build helpers: every library area is a folder of sources whose
# public headers sit beside them; every test area is a folder of
# <topic>_test.cc files that becomes one GoogleTest executable.

set(SX_PYTHON "/usr/bin/python3" CACHE FILEPATH "Python used by the test oracles")
set(SX_TESTSUPPORT_DIR "${CMAKE_SOURCE_DIR}/testsupport")

include(CheckCXXCompilerFlag)

# sx_supported_cxx_flags(<out-var> <flag>...): the flags, in their order, that
# the C++ compiler accepts; a flag of one compiler only (g++'s
# -fvect-cost-model, say) is left out under the other.
function(sx_supported_cxx_flags out)
  set(result)
  foreach(flag ${ARGN})
    string(MAKE_C_IDENTIFIER "SX_CXX_ACCEPTS${flag}" var)
    check_cxx_compiler_flag("${flag}" ${var})
    if(${var})
      list(APPEND result "${flag}")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# sx_collect_sources(<out-var> <dir>...): the C and C++ sources of the folders.
function(sx_collect_sources out)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cc" "${dir}/*.c")
    list(APPEND result ${found})
  endforeach()
  list(SORT result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# sx_install_headers(<library> DIR <dir> HEADERS <header>...): installs the
# library's public headers (paths relative to <dir>) into include/sigmill,
# and no other header: internal headers stay beside their sources. A listed
# header that does not exist stops the configuration. The names are written,
# one a line, to <build>/public-headers/<library>.txt for the tools that need
# to know what is public (scripts/catalogue, the binding checks).
function(sx_install_headers library)
  cmake_parse_arguments(H "" "DIR" "HEADERS" ${ARGN})
  if(NOT H_HEADERS)
    message(FATAL_ERROR "${library}: no public headers listed")
  endif()
  set(files)
  set(missing)
  set(names "")
  foreach(header ${H_HEADERS})
    set(file "${H_DIR}/${header}")
    if(NOT EXISTS "${file}")
      list(APPEND missing "${file}")
    endif()
    list(APPEND files "${file}")
    get_filename_component(name "${header}" NAME)
    string(APPEND names "${name}\n")
  endforeach()
  if(missing)
    list(JOIN missing "\n  " text)
    message(FATAL_ERROR "${library}: public headers listed but missing:\n  ${text}")
  endif()
  install(FILES ${files} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/sigmill)
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/public-headers/${library}.txt"
       CONTENT "${names}" @ONLY)
endfunction()

# sx_install_pkgconfig(<name> <description> <requires> <libs-private> [<cflags> [<libs>]])
# <cflags> and <libs>: what a program needs beyond the library itself and
# the Requires packages to compile and link against the library's headers
# (for a dependency without a usable pkg-config file of its own).
function(sx_install_pkgconfig name description requires libs_private)
  set(PC_CFLAGS "")
  set(PC_LIBS "")
  if(ARGC GREATER 4 AND NOT "${ARGV4}" STREQUAL "")
    set(PC_CFLAGS " ${ARGV4}")
  endif()
  if(ARGC GREATER 5 AND NOT "${ARGV5}" STREQUAL "")
    set(PC_LIBS " ${ARGV5}")
  endif()
  set(PC_NAME "${name}")
  set(PC_DESCRIPTION "${description}")
  set(PC_REQUIRES "${requires}")
  set(PC_LIBS_PRIVATE "${libs_private}")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/library.pc.in"
                 "${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc" @ONLY)
  install(FILES "${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc"
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# sx_add_gtest(<target> ORACLES <dir> SOURCES <files...> LIBS <libs...>)
function(sx_add_gtest target)
  cmake_parse_arguments(ARG "" "ORACLES" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${target} PRIVATE "${SX_TESTSUPPORT_DIR}")
  if(NOT ARG_ORACLES)
    set(ARG_ORACLES "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(outdir "${CMAKE_CURRENT_BINARY_DIR}/${target}-data")
  file(MAKE_DIRECTORY "${outdir}")
  target_compile_definitions(${target} PRIVATE
    SX_ORACLE_DIR="${ARG_ORACLES}"
    SX_TEST_DATA_DIR="${outdir}"
    SX_PYTHON="${SX_PYTHON}"
    SX_BINARY_DIR="${CMAKE_BINARY_DIR}"
    SX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SX_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}")
  # Tests run with a scratch home in the build tree, so the preference,
  # kernel-choice and wisdom files they write never touch the user's own.
  set(test_home "${CMAKE_BINARY_DIR}/test-home")
  file(MAKE_DIRECTORY "${test_home}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT 600 ENVIRONMENT "HOME=${test_home}"
                                  FIXTURES_REQUIRED sx_test_home)
endfunction()

# sx_add_test_area(<target> <test-dir> <oracle-dir> <libs...>): one executable
# of every *_test.cc in the folder; an optional tests.cmake in the folder
# adds what the area needs beyond that (helper programs, shims).
function(sx_add_test_area target dir oracles)
  file(GLOB tests CONFIGURE_DEPENDS "${dir}/*_test.cc")
  file(GLOB support CONFIGURE_DEPENDS "${dir}/*_support.cc")
  if(tests)
    list(SORT tests)
    sx_add_gtest(${target} ORACLES "${oracles}" SOURCES ${tests} ${support} LIBS ${ARGN})
  endif()
  if(EXISTS "${dir}/tests.cmake")
    set(SX_TEST_TARGET ${target})
    include("${dir}/tests.cmake")
  endif()
endfunction()

# sx_test_child_processes(<target>): the test executable runs programs and
# graphs in child processes through the runtime tests' runner
# (child_process.h).
function(sx_test_child_processes target)
  set(dir "${CMAKE_SOURCE_DIR}/sigmill-core/src/tests/runtime")
  target_sources(${target} PRIVATE "${dir}/child_process_support.cc")
  target_include_directories(${target} PRIVATE "${dir}")
endfunction()

# sx_add_programs(<dir> <libs...>): one program per source file of the folder,
# named after the file.
function(sx_add_programs dir)
  file(GLOB progs CONFIGURE_DEPENDS "${dir}/*.cc")
  foreach(src ${progs})
    get_filename_component(name "${src}" NAME_WE)
    add_executable(${name} "${src}")
    target_link_libraries(${name} PRIVATE ${ARGN})
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endforeach()
endfunction()

# sx_add_module(<target> LIBDIRS <dir>... HEADERS <header>... [LIBS <libs>...]
#               [PRIVATE_LIBS <libs>...] [DESCRIPTION <text>] [PC_REQUIRES <text>]
#               [PC_CFLAGS <text>] [PC_LIBS <text>] [PC_LIBS_PRIVATE <text>]
#               [TESTDIRS <dir>...] [ORACLES <dir>] [APPSDIR <dir>])
# One module library: the sources of LIBDIRS, the public HEADERS (names in
# the first of LIBDIRS; the other headers there are internal), its own
# pkg-config file, one test executable per test folder (named
# <target>-tests for a folder named tests, else <target>-<folder>-tests) and one program per source of APPSDIR.
function(sx_add_module target)
  cmake_parse_arguments(M "" "DESCRIPTION;PC_REQUIRES;PC_CFLAGS;PC_LIBS;PC_LIBS_PRIVATE;ORACLES;APPSDIR"
                        "LIBDIRS;HEADERS;LIBS;PRIVATE_LIBS;TESTDIRS" ${ARGN})
  sx_collect_sources(sources ${M_LIBDIRS})
  add_library(${target} SHARED ${sources})
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0)
  foreach(dir ${M_LIBDIRS})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${dir}>)
  endforeach()
  target_include_directories(${target} PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/sigmill>)
  target_link_libraries(${target} PUBLIC sigmill-core ${M_LIBS} PRIVATE ${M_PRIVATE_LIBS})
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  list(GET M_LIBDIRS 0 header_dir)
  sx_install_headers(${target} DIR "${header_dir}" HEADERS ${M_HEADERS})
  if(NOT M_DESCRIPTION)
    set(M_DESCRIPTION "sigmill module ${target}")
  endif()
  set(requires "sigmill-core")
  if(M_PC_REQUIRES)
    set(requires "sigmill-core ${M_PC_REQUIRES}")
  endif()
  sx_install_pkgconfig(${target} "${M_DESCRIPTION}" "${requires}" "${M_PC_LIBS_PRIVATE}"
                       "${M_PC_CFLAGS}" "${M_PC_LIBS}")
  if(M_APPSDIR AND EXISTS "${M_APPSDIR}")
    sx_add_programs(${M_APPSDIR} ${target})
  endif()
  if(SX_BUILD_TESTS)
    if(NOT M_ORACLES)
      set(M_ORACLES "${CMAKE_CURRENT_SOURCE_DIR}/tests/oracles")
    endif()
    foreach(dir ${M_TESTDIRS})
      get_filename_component(leaf "${dir}" NAME)
      if(leaf STREQUAL "tests")
        set(test_target ${target}-tests)
      else()
        set(test_target ${target}-${leaf}-tests)
      endif()
      sx_add_test_area(${test_target} "${dir}" "${M_ORACLES}" ${target})
    endforeach()
  endif()
endfunction()
