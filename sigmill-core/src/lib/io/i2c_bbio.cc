/*
 * Anchors the line interface's virtual destructor, so implementations can be destroyed through it.
 */
#include "i2c_bbio.h"

i2c_bbio::~i2c_bbio() = default;
