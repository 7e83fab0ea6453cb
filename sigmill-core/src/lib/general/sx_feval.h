#pragma once

#include <sx_types.h>

// Callback objects through which compiled code calls a function supplied by
// an application or the scripting layer: a subclass overrides eval(), and
// compiled code calls calleval(), which reaches the override.

// Callback from double to double; the base eval returns 0.0.
class sx_feval_dd {
  public:
    virtual double eval(double x);
    virtual ~sx_feval_dd();
    virtual double calleval(double x);
};

// Callback from sx_complex to sx_complex; the base eval returns (0, 0).
class sx_feval_cc {
  public:
    virtual sx_complex eval(sx_complex x);
    virtual ~sx_feval_cc();
    virtual sx_complex calleval(sx_complex x);
};

// Callback from long to long; the base eval returns 0.
class sx_feval_ll {
  public:
    virtual long eval(long x);
    virtual ~sx_feval_ll();
    virtual long calleval(long x);
};

// Callback without argument or result; the base eval does nothing.
class sx_feval {
  public:
    virtual void eval();
    virtual ~sx_feval();
    virtual void calleval();
};

// Each calls f->calleval (with x) and returns its result, so that a script
// can check that compiled code reaches its override.
double sx_feval_dd_example(sx_feval_dd* f, double x);
sx_complex sx_feval_cc_example(sx_feval_cc* f, sx_complex x);
long sx_feval_ll_example(sx_feval_ll* f, long x);
void sx_feval_example(sx_feval* f);
