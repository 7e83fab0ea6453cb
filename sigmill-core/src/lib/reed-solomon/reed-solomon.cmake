# fecprobe is built from the codec's own sources and links no library of
# the project, so it tests exactly the code it was compiled from.
set(SX_RS_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/lib/reed-solomon)
sx_collect_sources(SX_RS_SOURCES ${SX_RS_DIR})
add_executable(fecprobe ${CMAKE_CURRENT_SOURCE_DIR}/src/apps/fecprobe.c ${SX_RS_SOURCES})
target_include_directories(fecprobe PRIVATE ${SX_RS_DIR})
install(TARGETS fecprobe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
