/*
 * Anchors the bus interface's virtual destructor, so implementations can be destroyed through it.
 */
#include "i2c.h"

i2c::~i2c() = default;
