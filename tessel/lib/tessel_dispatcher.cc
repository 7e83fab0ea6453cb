// The dispatcher. Each public kernel pointer starts at a forwarding stub, so
// that it is callable from library load on; the stub calls the
// implementation bound for the kernel. All kernels are bound together, once
// per process, on the first call of any stub: the machine is chosen from the
// processor's features, then each kernel's implementation by the preference
// file or the ranking. The bound table is written only inside that one-time
// initialisation, so concurrent first calls from many threads are safe.

#include <tessel.h>
#include <tessel_cpu.h>
#include <tessel_machine.h>
#include <tessel_prefs.h>

#include <cfenv>

namespace {

const unsigned int TESSEL_ALIGNMENT = 16;

// The machines of this build, most capable first.
const tessel_machine* const machines[] = {&tessel_machine_generic};

// The probes are initialised when the library is loaded, which also sets
// the loading thread to round to nearest.
const int cpu_initialised = tessel_cpu_init();

// The first machine whose needed features the processor has; the generic
// machine needs only the generic slot, which is always present. Probing
// here, on the first call of some kernel, keeps the caller's rounding mode.
const tessel_machine& current_machine()
{
    static const tessel_machine* chosen = [] {
        const int rounding = std::fegetround();
        const uint32_t lvarch = tessel_get_lvarch();
        std::fesetround(rounding);
        for (const tessel_machine* m : machines)
            if ((m->feature_mask & ~lvarch) == 0)
                return m;
        return &tessel_machine_generic;
    }();
    return *chosen;
}

struct bound_table {
#define TESSEL_BOUND_FIELD(name, params, args) name##_fn name;
    TESSEL_KERNEL_LIST(TESSEL_BOUND_FIELD)
#undef TESSEL_BOUND_FIELD
};

bound_table bind_all()
{
    const tessel_machine& m = current_machine();
    bound_table t;
#define TESSEL_BIND(name, params, args)                                                            \
    t.name = m.name##_impl_functions[tessel_rank_archs(m.name##_impl_names, m.name##_impl_masks,   \
                                                       m.name##_impl_count, #name, 1)];
    TESSEL_KERNEL_LIST(TESSEL_BIND)
#undef TESSEL_BIND
    return t;
}

const bound_table& bound_kernels()
{
    static const bound_table table = bind_all();
    return table;
}

#define TESSEL_STUB(name, params, args)                                                            \
    void name##_stub params                                                                        \
    {                                                                                              \
        bound_kernels().name args;                                                                 \
    }
TESSEL_KERNEL_LIST(TESSEL_STUB)
#undef TESSEL_STUB

} // namespace

#define TESSEL_DEFINE_KERNEL(name, params, args)                                                   \
    name##_fn name = &name##_stub;                                                                 \
    void name##_manual(TESSEL_STRIP_PARENS params, const char* impl_name)                          \
    {                                                                                              \
        const tessel_machine& m = current_machine();                                               \
        m.name##_impl_functions[get_index(m.name##_impl_names, m.name##_impl_count,                \
                                          impl_name)] args;                                        \
    }                                                                                              \
    tessel_func_desc name##_get_func_desc()                                                        \
    {                                                                                              \
        const tessel_machine& m = current_machine();                                               \
        return tessel_func_desc{m.name##_impl_names, m.name##_impl_masks, m.name##_impl_count};    \
    }
TESSEL_KERNEL_LIST(TESSEL_DEFINE_KERNEL)
#undef TESSEL_DEFINE_KERNEL

unsigned int tessel_get_alignment()
{
    return TESSEL_ALIGNMENT;
}
