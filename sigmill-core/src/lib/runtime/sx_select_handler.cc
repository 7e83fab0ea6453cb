/*
 * Stores the descriptor number; the destructor does not close it.
 */
#include "sx_select_handler.h"

sx_select_handler::sx_select_handler(int fd) : d_fd(fd) {}

sx_select_handler::~sx_select_handler() {}
