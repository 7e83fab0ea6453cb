# The installed programs' test: every program of the README's "Installed
# programs" list that this build makes, run on a bad command line and
# without its device. Included from the last folder configured (examples/),
# once every program target of the core and of the modules exists.
set(_programs_test sigmill-core-install-tests)
sx_add_gtest(${_programs_test} ORACLES "${CMAKE_CURRENT_LIST_DIR}"
             SOURCES "${CMAKE_CURRENT_LIST_DIR}/programs_test.cc" LIBS sigmill-core)
sx_test_child_processes(${_programs_test})

# The list is read from the README, so that a program added there is a
# program this test must cover.
set(_readme "${CMAKE_SOURCE_DIR}/README.md")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_readme}")
file(READ "${_readme}" _readme_text)
string(REGEX MATCH "Installed programs, into `bin/`:\n\n(- [^\n]*\n)+" _listed "${_readme_text}")
if(NOT _listed)
  message(FATAL_ERROR "no list of installed programs in ${_readme}")
endif()
string(REGEX MATCHALL "\n- `[^`]+`" _items "${_listed}")
set(_entries "")
foreach(_item ${_items})
  string(REGEX REPLACE "^\n- `([^`]+)`$" "\\1" _name "${_item}")
  # A program of a module that was skipped is not built, and not tested.
  if(TARGET ${_name})
    add_dependencies(${_programs_test} ${_name})
    string(APPEND _entries "    {\"${_name}\", \"$<TARGET_FILE:${_name}>\"},\n")
  endif()
endforeach()
set(_generated "${CMAKE_CURRENT_BINARY_DIR}/${_programs_test}-generated")
file(GENERATE OUTPUT "${_generated}/built_programs.h" CONTENT
  "#pragma once\n// The listed programs that this build makes: name and path.\n\n#include <map>\n#include <string>\n\nnamespace sxtest {\n\ninline std::map<std::string, std::string> built_programs()\n{\n    return {\n${_entries}    };\n}\n\n} // namespace sxtest\n")
target_include_directories(${_programs_test} PRIVATE "${_generated}")
