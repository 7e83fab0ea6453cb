/*
 * Gives the message interface its out-of-line virtual destructor, which does nothing.
 */
#include "sx_msg_handler.h"

sx_msg_handler::~sx_msg_handler() {}
