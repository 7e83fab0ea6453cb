// The FIR kernel factory: which implementation each kind gets, the notes
// it writes once per process, its implementation lists, and the CPU queries.

#include <sx_cpu.h>
#include <sx_fir_armv7_a.h>
#include <sx_fir_generic.h>
#include <sx_fir_util.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Body of a death-test child. It makes fff and ccf kernels more than once, with and without taps,
// so a repeated note would show up in the output. The exit code 0 is what the parent expects.
void create_and_delete_kernels()
{
    delete sx_fir_util::create_sx_fir_fff({1, 2});
    delete sx_fir_util::create_sx_fir_fff({3});
    delete sx_fir_util::create_sx_fir_ccc({sx_complex(1, 1)});
    delete sx_fir_util::create_sx_fir_ccf({1});
    delete sx_fir_util::create_sx_fir_ccf({});
    delete sx_fir_util::create_sx_fir_fff({});
    std::exit(0);
}

TEST(FirFactoryDeathTest, EachArmv7KindAnnouncesItselfOnceInAFreshProcess)
{
    // The death-test child is a fresh process, so its factory has printed
    // nothing yet; its whole standard error must be the two notes.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The pattern is anchored at both ends, so one extra line fails the test. The notes come in
    // the order of first creation, fff before ccf, and the ccc kernel made between them adds none.
    EXPECT_EXIT(create_and_delete_kernels(), ::testing::ExitedWithCode(0),
                "^>>> sx_fir_fff: using armv7_a\n>>> sx_fir_ccf: using armv7_a\n$");
}

// Takes the last listed maker, which is the armv7_a one, since the generic entry comes first.
// Running it in a fresh process matters: in a process that had already printed the note, silence
// would prove nothing.
void list_then_exit()
{
    std::vector<sx_fir_fff_info> info;
    sx_fir_util::get_sx_fir_fff_info(&info);
    sx_fir_fff* k = info.back().create({1});
    delete k;
    std::exit(0);
}

TEST(FirFactoryDeathTest, ListedMakersNeverPrintTheNote)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(list_then_exit(), ::testing::ExitedWithCode(0), "^$");
}

TEST(FirFactory, ProcessFactoryPicksArmv7ForCcfAndFffAndPortableOtherwise)
{
    // Kernels are made with and without taps, as the choice of implementation must not depend on
    // them. The caller owns each one and deletes it.
    sx_fir_ccc* ccc = sx_fir_util::create_sx_fir_ccc({});
    sx_fir_ccf* ccf = sx_fir_util::create_sx_fir_ccf({1});
    sx_fir_fcc* fcc = sx_fir_util::create_sx_fir_fcc({});
    sx_fir_fff* fff = sx_fir_util::create_sx_fir_fff({1});
    sx_fir_fsf* fsf = sx_fir_util::create_sx_fir_fsf({});
    sx_fir_scc* scc = sx_fir_util::create_sx_fir_scc({});
    EXPECT_NE(dynamic_cast<sx_fir_ccc_generic*>(ccc), nullptr);
    EXPECT_NE(dynamic_cast<sx_fir_ccf_armv7_a*>(ccf), nullptr);
    EXPECT_NE(dynamic_cast<sx_fir_fcc_generic*>(fcc), nullptr);
    EXPECT_NE(dynamic_cast<sx_fir_fff_armv7_a*>(fff), nullptr);
    EXPECT_NE(dynamic_cast<sx_fir_fsf_generic*>(fsf), nullptr);
    EXPECT_NE(dynamic_cast<sx_fir_scc_generic*>(scc), nullptr);
    // With no taps the sum is empty, and filter must still return a plain zero.
    const sx_complex zeros[4] = {};
    EXPECT_EQ(ccc->filter(zeros), sx_complex(0, 0));
    delete ccc;
    delete ccf;
    delete fcc;
    delete fff;
    delete fsf;
    delete scc;
}

TEST(FirFactory, ListingReplacesStaleRecordsAndPrintsNothing)
{
    // The vectors start with too many records, with exactly the right number, and with none. For
    // ccf the size is 2 before and after, so only the names show that the stale records are gone.
    std::vector<sx_fir_fff_info> fff(3, sx_fir_fff_info{"stale", nullptr});
    std::vector<sx_fir_ccf_info> ccf(2, sx_fir_ccf_info{"stale", nullptr});
    std::vector<sx_fir_scc_info> scc;
    ::testing::internal::CaptureStderr();
    sx_fir_util::get_sx_fir_fff_info(&fff);
    sx_fir_util::get_sx_fir_ccf_info(&ccf);
    sx_fir_util::get_sx_fir_scc_info(&scc);
    // Capturing ends here, before the first ASSERT can leave the test early.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(fff.size(), 2u);
    // The order is part of the contract: other tests in this file pick makers by index or with
    // back().
    EXPECT_STREQ(fff[0].name, "generic");
    EXPECT_STREQ(fff[1].name, "armv7_a");
    ASSERT_EQ(ccf.size(), 2u);
    EXPECT_STREQ(ccf[0].name, "generic");
    EXPECT_STREQ(ccf[1].name, "armv7_a");
    ASSERT_EQ(scc.size(), 1u);
    EXPECT_STREQ(scc[0].name, "generic");

    std::vector<sx_fir_ccc_info> ccc;
    std::vector<sx_fir_fcc_info> fcc;
    // Four stale records must shrink to the single generic one.
    std::vector<sx_fir_fsf_info> fsf(4, sx_fir_fsf_info{"stale", nullptr});
    sx_fir_util::get_sx_fir_ccc_info(&ccc);
    sx_fir_util::get_sx_fir_fcc_info(&fcc);
    sx_fir_util::get_sx_fir_fsf_info(&fsf);
    ASSERT_EQ(ccc.size(), 1u);
    ASSERT_EQ(fcc.size(), 1u);
    ASSERT_EQ(fsf.size(), 1u);
    EXPECT_STREQ(ccc[0].name, "generic");
    EXPECT_STREQ(fcc[0].name, "generic");
    EXPECT_STREQ(fsf[0].name, "generic");
}

TEST(FirFactory, ListedMakersBuildTheNamedImplementation)
{
    std::vector<sx_fir_fff_info> fff;
    sx_fir_util::get_sx_fir_fff_info(&fff);
    sx_fir_fff* g = fff[0].create({1, 2, 3});
    sx_fir_fff* a = fff[1].create({1, 2, 3});
    EXPECT_NE(dynamic_cast<sx_fir_fff_generic*>(g), nullptr);
    // Checked both ways, so that entry 0 cannot pass by handing out the armv7_a kernel.
    EXPECT_EQ(dynamic_cast<sx_fir_fff_armv7_a*>(g), nullptr);
    EXPECT_NE(dynamic_cast<sx_fir_fff_armv7_a*>(a), nullptr);
    const float in[3] = {1, 10, 100};
    // The first tap meets the newest item, which is last in the window: 1 * 100 + 2 * 10 + 3 * 1 =
    // 123. Taps applied in the unreversed order would give 321.
    EXPECT_EQ(g->filter(in), 123.0f);
    EXPECT_EQ(a->filter(in), 123.0f);
    delete g;
    delete a;

    std::vector<sx_fir_ccf_info> ccf;
    sx_fir_util::get_sx_fir_ccf_info(&ccf);
    sx_fir_ccf* cg = ccf[0].create({2});
    sx_fir_ccf* ca = ccf[1].create({2});
    EXPECT_EQ(dynamic_cast<sx_fir_ccf_armv7_a*>(cg), nullptr);
    EXPECT_NE(dynamic_cast<sx_fir_ccf_armv7_a*>(ca), nullptr);
    // A real tap scales both parts: 2 * (1 - 3i) = 2 - 6i.
    const sx_complex cin[1] = {sx_complex(1, -3)};
    EXPECT_EQ(cg->filter(cin), sx_complex(2, -6));
    EXPECT_EQ(ca->filter(cin), sx_complex(2, -6));
    delete cg;
    delete ca;
}

TEST(FirFactory, SuccessiveKernelsDoNotShareTaps)
{
    sx_fir_fff* a = sx_fir_util::create_sx_fir_fff({1, 2});
    sx_fir_fff* b = sx_fir_util::create_sx_fir_fff({1, 2});
    ASSERT_NE(a, b);
    // Both kernels were made from equal taps, so a factory that cached or shared them would let
    // this change reach b.
    a->set_taps({5});
    EXPECT_EQ(b->get_taps(), (std::vector<float>{1, 2}));
    sx_fir_scc* c = sx_fir_util::create_sx_fir_scc({sx_complex(1, 0)});
    sx_fir_scc* d = sx_fir_util::create_sx_fir_scc({sx_complex(1, 0)});
    // Emptying c must leave the one tap of d in place.
    c->set_taps({});
    EXPECT_EQ(d->ntaps(), 1u);
    delete a;
    delete b;
    delete c;
    delete d;
}

TEST(FirCpu, OnlyArmv7Answers)
{
    // The expected answers are fixed, with no branch on the host, so this test needs a machine
    // that reports ARMv7-A, as do the factory tests that expect armv7_a kernels.
    EXPECT_TRUE(sx_cpu::has_armv7_a());
    EXPECT_FALSE(sx_cpu::has_mmx());
    EXPECT_FALSE(sx_cpu::has_sse());
    EXPECT_FALSE(sx_cpu::has_sse2());
    EXPECT_FALSE(sx_cpu::has_3dnow());
    EXPECT_FALSE(sx_cpu::has_3dnowext());
    EXPECT_FALSE(sx_cpu::has_altivec());
}

} // namespace
