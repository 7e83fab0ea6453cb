#include <sx_vmcircbuf.h>

#include <sx_sys_paths.h>

#include <cstdio>
#include <stdexcept>

sx_vmcircbuf::~sx_vmcircbuf() = default;

void sx_vmcircbuf::check_size(int size, const char* class_name)
{
    if (size <= 0 || size % sx_pagesize() != 0) {
        std::fprintf(stderr, "%s: invalid size = %d\n", class_name, size);
        throw std::runtime_error(class_name);
    }
}

sx_vmcircbuf_factory::~sx_vmcircbuf_factory() = default;
