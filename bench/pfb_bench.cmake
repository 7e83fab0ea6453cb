include("${CMAKE_CURRENT_LIST_DIR}/liquid_peer.cmake")
