/*
 * Checks that calleval on four callback base classes ends up in the virtual eval. Plain base
 * objects show the default result, zero for those that return a value. Small derived classes then
 * override eval and are reached through a base pointer, through the example helpers or directly.
 */
#include <sx_feval.h>

#include <gtest/gtest.h>

namespace {

class twice_dd : public sx_feval_dd {
  public:
    double eval(double x) override { return 2 * x; }
};

class conj_cc : public sx_feval_cc {
  public:
    sx_complex eval(sx_complex x) override { return std::conj(x); }
};

class plus_one_ll : public sx_feval_ll {
  public:
    long eval(long x) override { return x + 1; }
};

class counter : public sx_feval {
  public:
    int calls = 0;
    void eval() override { calls++; }
};

} // namespace

TEST(Feval, BaseEvalsReturnZero)
{
    sx_feval_dd dd;
    sx_feval_cc cc;
    sx_feval_ll ll;
    sx_feval v;
    EXPECT_EQ(dd.calleval(3.5), 0.0);
    EXPECT_EQ(cc.calleval(sx_complex(1, 2)), sx_complex(0, 0));
    EXPECT_EQ(ll.calleval(7), 0);
    // Nothing is returned here, so the check is only that the default can be called.
    v.calleval();
    EXPECT_EQ(sx_feval_dd_example(&dd, 1.0), 0.0);
}

TEST(Feval, CallevalReachesTheOverride)
{
    twice_dd dd;
    conj_cc cc;
    plus_one_ll ll;
    counter c;
    sx_feval_dd* base_dd = &dd;
    EXPECT_EQ(base_dd->calleval(3.5), 7.0);
    EXPECT_EQ(sx_feval_dd_example(&dd, -1.25), -2.5);
    EXPECT_EQ(sx_feval_cc_example(&cc, sx_complex(1, 2)), sx_complex(1, -2));
    EXPECT_EQ(sx_feval_ll_example(&ll, 41), 42);
    // One call goes through the helper and one is direct, so the counter must end at exactly 2.
    sx_feval_example(&c);
    c.calleval();
    EXPECT_EQ(c.calls, 2);
}
