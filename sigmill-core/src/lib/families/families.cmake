# The generated families are plain loops over items: let the compiler's full
# vectoriser (not the -O2 cheap model) turn them into vector code.
file(GLOB sx_families_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/lib/families/*.cc)
set_source_files_properties(${sx_families_sources} TARGET_DIRECTORY sigmill-core
                            PROPERTIES COMPILE_OPTIONS "-O3")
