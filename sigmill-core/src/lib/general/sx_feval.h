#pragma once

#include <sx_types.h>

// Callback objects through which compiled code calls a function supplied by
// an application or the scripting layer: a subclass overrides eval(), and
// compiled code calls calleval(), which reaches the override.

// Callback from double to double; the base eval returns 0.0.
class sx_feval_dd {
  public:
    // The function's value at `x`; a subclass overrides it.
    virtual double eval(double x);
    virtual ~sx_feval_dd();
    // What compiled code calls: eval(`x`), the override where there is one.
    virtual double calleval(double x);
};

// Callback from sx_complex to sx_complex; the base eval returns (0, 0).
class sx_feval_cc {
  public:
    // The function's value at `x`; a subclass overrides it.
    virtual sx_complex eval(sx_complex x);
    virtual ~sx_feval_cc();
    // What compiled code calls: eval(`x`), the override where there is one.
    virtual sx_complex calleval(sx_complex x);
};

// Callback from long to long; the base eval returns 0.
class sx_feval_ll {
  public:
    // The function's value at `x`; a subclass overrides it.
    virtual long eval(long x);
    virtual ~sx_feval_ll();
    // What compiled code calls: eval(`x`), the override where there is one.
    virtual long calleval(long x);
};

// Callback without argument or result; the base eval does nothing.
class sx_feval {
  public:
    virtual void eval();
    virtual ~sx_feval();
    virtual void calleval();
};

// These call the callback `f` as compiled code does, so that a script can
// check that its override is reached.
//
// f->calleval(`x`), returned.
double sx_feval_dd_example(sx_feval_dd* f, double x);
// f->calleval(`x`) of the complex callback `f`, returned.
sx_complex sx_feval_cc_example(sx_feval_cc* f, sx_complex x);
// f->calleval(`x`) of the integer callback `f`, returned.
long sx_feval_ll_example(sx_feval_ll* f, long x);
// Calls f->calleval() of the callback `f` once.
void sx_feval_example(sx_feval* f);
