/*
 * Supplies neutral default callbacks and the calls that reach their overrides: calleval() calls
 * the virtual eval(), so a subclass changes the result by overriding eval() alone. The example
 * functions dereference the callback they are given, so it must not be null.
 */
#include <sx_feval.h>

double sx_feval_dd::eval(double)
{
    return 0.0;
}
sx_feval_dd::~sx_feval_dd() {}
double sx_feval_dd::calleval(double x)
{
    return eval(x);
}

sx_complex sx_feval_cc::eval(sx_complex)
{
    return sx_complex(0, 0);
}
sx_feval_cc::~sx_feval_cc() {}
sx_complex sx_feval_cc::calleval(sx_complex x)
{
    return eval(x);
}

long sx_feval_ll::eval(long)
{
    return 0;
}
sx_feval_ll::~sx_feval_ll() {}
long sx_feval_ll::calleval(long x)
{
    return eval(x);
}

void sx_feval::eval() {}
sx_feval::~sx_feval() {}
void sx_feval::calleval()
{
    eval();
}

double sx_feval_dd_example(sx_feval_dd* f, double x)
{
    return f->calleval(x);
}
sx_complex sx_feval_cc_example(sx_feval_cc* f, sx_complex x)
{
    return f->calleval(x);
}
long sx_feval_ll_example(sx_feval_ll* f, long x)
{
    return f->calleval(x);
}
void sx_feval_example(sx_feval* f)
{
    f->calleval();
}
