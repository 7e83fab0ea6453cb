/*
 * Refuses every request for a region: the constructor reports and throws, and the factory's make
 * turns that into null, so it can be tried like any other factory.
 */
#include <sx_vmcircbuf_createfilemapping.h>

#include <sx_sys_paths.h>

#include "region_failure.h"

#include <cstdio>
#include <stdexcept>

sx_vmcircbuf_createfilemapping::sx_vmcircbuf_createfilemapping(int)
{
    std::fprintf(stderr, "%s: createfilemapping is not available\n",
                 "sx_vmcircbuf_createfilemapping");
    // Noted before the throw, as make drops the exception.
    sx_note_region_failure("sx_vmcircbuf_createfilemapping: createfilemapping is not available");
    throw std::runtime_error("sx_vmcircbuf_createfilemapping");
}

sx_vmcircbuf_createfilemapping::~sx_vmcircbuf_createfilemapping() = default;

sx_vmcircbuf_factory* sx_vmcircbuf_createfilemapping_factory::singleton()
{
    // Made once, even under concurrent first calls, and never deleted, so the pointer stays valid
    // during static destruction.
    static sx_vmcircbuf_factory* const s_the_factory = new sx_vmcircbuf_createfilemapping_factory();
    return s_the_factory;
}

const char* sx_vmcircbuf_createfilemapping_factory::name() const
{
    return "sx_vmcircbuf_createfilemapping_factory";
}

int sx_vmcircbuf_createfilemapping_factory::granularity()
{
    return sx_pagesize();
}

sx_vmcircbuf* sx_vmcircbuf_createfilemapping_factory::make(int size)
{
    try {
        return new sx_vmcircbuf_createfilemapping(size);
    } catch (...) {
        return nullptr;
    }
}
