/*
 * Expands the kernel list into one initializer per kernel, filling the portable machine record.
 */
#include <tessel_generic.h>
#include <tessel_machine.h>

#define TESSEL_GENERIC_GROUP(name, params, args) #name, {"generic" }, {1 }, {&name##_generic }, 1,

const tessel_machine tessel_machine_generic = {1, "generic", 1,
                                               TESSEL_KERNEL_LIST(TESSEL_GENERIC_GROUP)};
