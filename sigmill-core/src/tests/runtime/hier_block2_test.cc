/*
 * Builds small graphs of hierarchical blocks and compares what they do with exact expected values:
 * who owns a block, which wirings are refused and with what text, which edge list flatten()
 * yields, and which block lock() and unlock() reach. Inside a hierarchical block, self() as a
 * source stands for its external inputs and as a destination for its external outputs. Many tests
 * wire inner blocks that way, place them in a counting_root, then flatten or lock. Helpers print
 * blocks and edges as strings, so expected texts are made from live blocks.
 */
#include <sx_basic_block.h>
#include <sx_flat_flowgraph.h>
#include <sx_head.h>
#include <sx_hier_block2.h>
#include <sx_hier_block2_detail.h>
#include <sx_kludge_copy.h>
#include <sx_nop.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_sptr_magic.h>

#include <error_text.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The printed form holds an id that is known once the block exists, so expected texts are
// assembled at run time from the block itself.
std::string str(const sx_basic_block_sptr& b) { return sxtest::printed(b); }
using sxtest::error_text;

// Each count serves as both minimum and maximum, because the hierarchical block constructor
// refuses a range. Items are 4 bytes, matching the nop, copy, source and sink blocks that the
// tests wire to it.
sx_hier_block2_sptr hier(const std::string& name, int nin, int nout)
{
    return sx_make_hier_block2(name, sx_make_io_signature(nin, nin, 4),
                               sx_make_io_signature(nout, nout, 4));
}

// The flat edges as "a->b" strings of block names and ports.
std::vector<std::string> flat_edges(const sx_flat_flowgraph_sptr& fg)
{
    std::vector<std::string> v;
    for (const auto& e : fg->edges()) {
        std::stringstream s;
        s << e;
        v.push_back(s.str());
    }
    return v;
}

// Goes through the same stream operator as flat_edges(), so a comparison depends on blocks, ports
// and order, not on how an edge happens to be printed.
std::string edge(const sx_basic_block_sptr& a, int ap, const sx_basic_block_sptr& b, int bp)
{
    std::stringstream s;
    s << sx_edge(sx_endpoint(a, ap), sx_endpoint(b, bp));
    return s.str();
}

// A hierarchical block of one copy between its external input and output.
class copy_hier : public sx_hier_block2 {
public:
    static std::shared_ptr<copy_hier> make()
    {
        // The base constructor has stashed a first owner for the new object. Fetching takes that
        // owner over, and the cast brings back the derived type, so the caller ends up with the
        // sole reference.
        return std::dynamic_pointer_cast<copy_hier>(
            sigmill::detail::sptr_magic::fetch_initial_sptr(new copy_hier()));
    }
    // Public so that tests can name the inner block in expected edges and wire it again after
    // disconnect_all().
    sx_basic_block_sptr copy;
    long self_use_count_in_ctor = 0;

private:
    copy_hier()
        : sx_hier_block2("copy_hier", sx_make_io_signature(1, 1, 4), sx_make_io_signature(1, 1, 4))
    {
        copy = sx_make_kludge_copy(4);
        // self() already works in the constructor body, since the base stored an owner before this
        // body started. The first call ties external input 0 to the copy, the second ties the copy
        // to external output 0.
        connect(self(), 0, copy, 0);
        connect(copy, 0, self(), 0);
        self_use_count_in_ctor = self().use_count();
    }
};

// An outermost block that counts the locks that reach it, as a top block does.
class counting_root : public sx_hier_block2 {
public:
    static std::shared_ptr<counting_root> make()
    {
        return std::dynamic_pointer_cast<counting_root>(
            sigmill::detail::sptr_magic::fetch_initial_sptr(new counting_root()));
    }
    // Counts instead of passing the call on, so a test can read how many locks arrived. Matched
    // lock and unlock calls bring the value back to 0.
    void lock() override { locks++; }
    void unlock() override { locks--; }
    int locks = 0;

private:
    counting_root()
        : sx_hier_block2("root", sx_make_io_signature(0, 0, 0), sx_make_io_signature(0, 0, 0))
    {
    }
};

// A block that is neither a stream block nor a hierarchical block.
class plain_block : public sx_basic_block {
public:
    // A range of 0 to 1 streams is accepted here, as the refusal of variable counts belongs to
    // hierarchical blocks.
    plain_block()
        : sx_basic_block("plain", sx_make_io_signature(0, 1, 4), sx_make_io_signature(0, 1, 4))
    {
    }
};

// A derived hierarchical block whose own constructor fails after the base
// has stashed it.
class failing_hier : public sx_hier_block2 {
public:
    failing_hier()
        : sx_hier_block2("failing", sx_make_io_signature(0, 0, 0), sx_make_io_signature(0, 0, 0))
    {
        // By now the base part is complete, so its destructor runs while the exception leaves. The
        // stashed entry has to go with it, or it would refer to an object that no longer exists.
        throw std::runtime_error("derived constructor failed");
    }
};

} // namespace

TEST(HierBlock2, FactoryGivesTheOnlyOwnerAndSelfSharesIt)
{
    // The count of live blocks is taken outside the inner scope, so that h, s and c are all
    // released before it is compared again.
    int before = sx_basic_block_ncurrently_allocated();
    {
        sx_hier_block2_sptr h = hier("test", 1, 1);
        ASSERT_TRUE(h);
        EXPECT_EQ("test", h->name());
        EXPECT_EQ(4, h->input_signature()->sizeof_stream_item(0));
        EXPECT_EQ(1, h->output_signature()->max_stream_count());
        EXPECT_EQ(1, h.use_count());
        // self() must join the existing ownership rather than start a second one: the count goes
        // from 1 to 2 and the address stays the same.
        sx_basic_block_sptr s = h->self();
        EXPECT_EQ(2, h.use_count());
        EXPECT_EQ(h.get(), s.get());
        EXPECT_EQ(h, h->to_hier_block2());

        std::shared_ptr<copy_hier> c = copy_hier::make();
        // This block has wired itself to self() in its constructor. A count of 1 shows that those
        // connections keep no owning reference to it; such a reference would keep the block alive
        // for good and spoil the final count.
        EXPECT_EQ(1, c.use_count());
        EXPECT_EQ(c.get(), c->self().get());
    }
    EXPECT_EQ(before, sx_basic_block_ncurrently_allocated());
}

TEST(HierBlock2, VariableSignaturesAreRefusedAndNothingStays)
{
    int before = sx_basic_block_ncurrently_allocated();
    const std::string text =
        "Hierarchical blocks do not yet support arbitrary or variable numbers of inputs or "
        "outputs (varied)";
    // Here the input side varies, with 0 to 1 streams; the next check leaves the input fixed and
    // gives the output a maximum of -1. Both sides lead to the same text, which ends with the
    // block's name.
    EXPECT_EQ(text, error_text<std::runtime_error>([] {
                  sx_make_hier_block2("varied", sx_make_io_signature(0, 1, 4),
                                      sx_make_io_signature(1, 1, 4));
              }));
    EXPECT_EQ(text, error_text<std::runtime_error>([] {
                  sx_make_hier_block2("varied", sx_make_io_signature(1, 1, 4),
                                      sx_make_io_signature(1, -1, 4));
              }));
    EXPECT_EQ(before, sx_basic_block_ncurrently_allocated());
}

TEST(HierBlock2, ConstructorFailureAfterTheStashLeavesNoEntry)
{
    int before = sx_basic_block_ncurrently_allocated();
    // No pointer is kept because none is produced: when the constructor throws, the new expression
    // releases the memory itself.
    EXPECT_THROW(new failing_hier(), std::runtime_error);
    EXPECT_EQ(before, sx_basic_block_ncurrently_allocated());
    // A block made afterwards, possibly at the same address, works as usual.
    std::shared_ptr<counting_root> r = counting_root::make();
    EXPECT_EQ(1, r.use_count());
}

TEST(HierBlock2, WiringRefusalsCarryTheirTexts)
{
    // The setup uses up external input 0 (to a) and external output 0 (from b). The cases below
    // rely on exactly these two connections, for example when a second feed of output 0 is refused
    // with b named as the present one.
    sx_hier_block2_sptr h = hier("h", 1, 1);
    sx_basic_block_sptr a = sx_make_nop(4), b = sx_make_nop(4);
    h->connect(h->self(), 0, a, 0);
    h->connect(b, 0, h->self(), 0);
    const std::string H = str(h->self());

    // The cases share h and run in order. Since each call is expected to be refused, the wiring
    // stays as set up for the next one. For a bad external port, connect names the hierarchical
    // block, while disconnect names the block at the other end.
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string text;
    } cases[] = {
        { "same block", [&] { h->connect(a, 0, a, 0); },
          "connect: src and destination blocks cannot be the same" },
        { "self to self", [&] { h->connect(h->self(), 0, h->self(), 0); },
          "connect: src and destination blocks cannot be the same" },
        { "input 1 of one", [&] { h->connect(h->self(), 1, b, 0); }, "source port 1 out of range for " + H },
        { "input -1", [&] { h->connect(h->self(), -1, b, 0); }, "source port -1 out of range for " + H },
        { "output 1 of one", [&] { h->connect(a, 0, h->self(), 1); },
          "destination port 1 out of range for " + H },
        { "input wired twice", [&] { h->connect(h->self(), 0, a, 0); },
          "external input port 0 already wired to " + str(a) + ":0" },
        { "output fed twice", [&] { h->connect(a, 0, h->self(), 0); },
          "external output port 0 already connected from " + str(b) + ":0" },
        { "portless with ports", [&] { h->connect(a); },
          "Block " + str(a) + " must not have any input or output ports" },
        { "disconnect same", [&] { h->disconnect(a, 0, a, 0); },
          "disconnect: source and destination blocks cannot be the same" },
        { "disconnect input out of range", [&] { h->disconnect(h->self(), 3, a, 0); },
          "input port number 3 out of range for " + str(a) },
        { "disconnect input not wired", [&] { h->disconnect(h->self(), 0, a, 1); },
          "external input port 0 not connected to " + str(a) + ":1" },
        { "disconnect output out of range", [&] { h->disconnect(b, 0, h->self(), 2); },
          "output port number 2 out of range for " + str(b) },
        { "disconnect output of another block", [&] { h->disconnect(a, 0, h->self(), 0); },
          "block " + str(a) + " not assigned to output 0, can't disconnect" },
        { "disconnect unknown block", [&] { h->disconnect(sx_make_nop(4)); },
          "cannot disconnect block nop(" }, // prefix: id of a fresh block
    };
    for (const auto& c : cases) {
        std::string got = error_text<std::invalid_argument>(c.call);
        // Position 0 means that the message must start with the expected text. A full comparison
        // would not do for the last case, whose block is made inside the call and has an id
        // unknown beforehand.
        EXPECT_EQ(0u, got.find(c.text)) << c.what << ": " << got;
    }
}

TEST(HierBlock2, PortlessBlocksAreHeldOnce)
{
    std::shared_ptr<counting_root> r = counting_root::make();
    sx_hier_block2_sptr inner = sx_make_hier_block2("inner", sx_make_io_signature(0, 0, 0),
                                                    sx_make_io_signature(0, 0, 0));
    r->connect(inner);
    EXPECT_EQ("Block " + str(inner) + " already connected.",
              error_text<std::invalid_argument>([&] { r->connect(inner); }));
    // Holding a block inside itself would make the hierarchy contain itself.
    EXPECT_THROW(r->connect(r->self()), std::invalid_argument);
    // Once released, the same block can be held again, so the earlier refusal came from its being
    // held at the time and not from a lasting mark.
    r->disconnect(inner);
    EXPECT_NO_THROW(r->connect(inner));
}

// An edge that ends at a hierarchical block is replaced by one to the block wired inside: head->h
// becomes head->copy, and h->sink becomes copy->sink. The copy's own connections to self() leave
// no edges, so three connections give three flat edges. The order is compared as well.
TEST(HierBlock2, FlattenResolvesEveryLevel)
{
    // source -> head -> H(copy) -> sink, connected in that order.
    std::shared_ptr<counting_root> top = counting_root::make();
    sx_basic_block_sptr src = sx_make_null_source(4), head = sx_make_head(4, 1000);
    sx_basic_block_sptr sink = sx_make_null_sink(4);
    std::shared_ptr<copy_hier> h = copy_hier::make();
    top->connect(src, 0, head, 0);
    top->connect(head, 0, h, 0);
    top->connect(h, 0, sink, 0);
    EXPECT_EQ((std::vector<std::string>{ edge(src, 0, head, 0), edge(head, 0, h->copy, 0),
                                         edge(h->copy, 0, sink, 0) }),
              flat_edges(top->flatten()));
}

TEST(HierBlock2, FlattenCrossesFanOutAndNestedLevels)
{
    {
        // H's input feeds a and b: s -> H gives s->a then s->b.
        std::shared_ptr<counting_root> top = counting_root::make();
        sx_hier_block2_sptr H = hier("H", 1, 0);
        sx_basic_block_sptr s = sx_make_null_source(4), a = sx_make_null_sink(4), b = sx_make_null_sink(4);
        H->connect(H->self(), 0, a, 0);
        H->connect(H->self(), 0, b, 0);
        top->connect(s, 0, H, 0);
        EXPECT_EQ((std::vector<std::string>{ edge(s, 0, a, 0), edge(s, 0, b, 0) }),
                  flat_edges(top->flatten()));
    }
    {
        // H1 (fed by x) -> H2 (feeding y:0 and z:1): x->y then x->z.
        std::shared_ptr<counting_root> top = counting_root::make();
        // Both ends of the single outer edge are hierarchical. The source side resolves to x:0 and
        // the destination side to y:0 and z:1, so one edge turns into two.
        sx_hier_block2_sptr H1 = hier("H1", 0, 1), H2 = hier("H2", 1, 0);
        sx_basic_block_sptr x = sx_make_null_source(4), y = sx_make_nop(4), z = sx_make_nop(4);
        H1->connect(x, 0, H1->self(), 0);
        H2->connect(H2->self(), 0, y, 0);
        H2->connect(H2->self(), 0, z, 1);
        top->connect(H1, 0, H2, 0);
        EXPECT_EQ((std::vector<std::string>{ edge(x, 0, y, 0), edge(x, 0, z, 1) }),
                  flat_edges(top->flatten()));
    }
    {
        // Three levels: each inner level's own edges follow its holder's.
        std::shared_ptr<counting_root> top = counting_root::make();
        // Resolving may pass through several levels: mid's output leads to low's output, and that
        // to c2. The edges of top come first, s->c1 and c2->k, followed by mid's own c1->low,
        // resolved to c1->c2. low holds just external wiring and adds nothing.
        sx_hier_block2_sptr mid = hier("mid", 1, 1), low = hier("low", 1, 1);
        sx_basic_block_sptr s = sx_make_null_source(4), k = sx_make_null_sink(4);
        sx_basic_block_sptr c1 = sx_make_kludge_copy(4), c2 = sx_make_kludge_copy(4);
        low->connect(low->self(), 0, c2, 0);
        low->connect(c2, 0, low->self(), 0);
        mid->connect(mid->self(), 0, c1, 0);
        mid->connect(c1, 0, low, 0);
        mid->connect(low, 0, mid->self(), 0);
        top->connect(s, 0, mid, 0);
        top->connect(mid, 0, k, 0);
        EXPECT_EQ((std::vector<std::string>{ edge(s, 0, c1, 0), edge(c2, 0, k, 0), edge(c1, 0, c2, 0) }),
                  flat_edges(top->flatten()));
    }
}

TEST(HierBlock2, PortlessBlocksContributeOnlyTheirInsides)
{
    std::shared_ptr<counting_root> top = counting_root::make();
    // Created second, connected first: flattened after the lower id.
    sx_hier_block2_sptr first = hier("first", 0, 0), second = hier("second", 0, 0);
    sx_basic_block_sptr s1 = sx_make_null_source(4), k1 = sx_make_null_sink(4);
    sx_basic_block_sptr s2 = sx_make_null_source(4), k2 = sx_make_null_sink(4);
    first->connect(s1, 0, k1, 0);
    second->connect(s2, 0, k2, 0);
    // Never connected to anything, so it must not show up in the result.
    sx_basic_block_sptr lonely = sx_make_nop(4);
    (void)lonely;
    top->connect(second);
    top->connect(first);
    // An empty portless block is accepted and adds no edges.
    top->connect(sx_make_hier_block2("empty", sx_make_io_signature(0, 0, 0), sx_make_io_signature(0, 0, 0)));
    EXPECT_EQ((std::vector<std::string>{ edge(s1, 0, k1, 0), edge(s2, 0, k2, 0) }),
              flat_edges(top->flatten()));
}

TEST(HierBlock2, FlattenRefusalsCarryTheirTexts)
{
    // build wires the given root and returns the text that flatten() should raise, because block
    // ids exist only after that wiring. runtime selects which exception type is expected.
    struct Case {
        const char* what;
        std::function<std::string(std::shared_ptr<counting_root>)> build; // returns expected text
        bool runtime;
    } cases[] = {
        { "edge into an unwired input",
          [](std::shared_ptr<counting_root> top) {
              // Input 1 has no inner wiring, yet the outer edge aims at it. The text comes from
              // resolving that edge, ahead of the general complaint about unwired ports that the
              // next case meets.
              sx_hier_block2_sptr H = hier("H", 2, 0);
              H->connect(H->self(), 0, sx_make_null_sink(4), 0);
              top->connect(sx_make_null_source(4), 0, H, 1);
              return std::string("resolve_port: hierarchical block 'H': input 1 is not connected internally");
          },
          true },
        { "unwired input that no edge uses",
          [](std::shared_ptr<counting_root> top) {
              // The same block, but the edge uses the wired input 0 and resolves. The leftover
              // input 1 is still refused, with a different text.
              sx_hier_block2_sptr H = hier("H", 2, 0);
              H->connect(H->self(), 0, sx_make_null_sink(4), 0);
              top->connect(sx_make_null_source(4), 0, H, 0);
              return std::string("In hierarchical block H, input 1 is not connected internally");
          },
          true },
        { "unwired output that no edge uses",
          [](std::shared_ptr<counting_root> top) {
              sx_hier_block2_sptr H = hier("H", 1, 1);
              H->connect(H->self(), 0, sx_make_null_sink(4), 0);
              top->connect(sx_make_null_source(4), 0, H, 0);
              return std::string("In hierarchical block H, output 0 is not connected internally");
          },
          true },
        { "edge from an unwired output",
          [](std::shared_ptr<counting_root> top) {
              sx_hier_block2_sptr H = hier("H", 0, 1);
              top->connect(H, 0, sx_make_null_sink(4), 0);
              return std::string("resolve_port: hierarchical block 'H': output 0 is not connected internally");
          },
          true },
        { "endpoint of a plain block",
          [](std::shared_ptr<counting_root> top) {
              // connect() takes this block without complaint; the refusal comes when flatten() has
              // to resolve its endpoint.
              sx_basic_block_sptr p(new plain_block());
              sx_basic_block_sptr k = sx_make_null_sink(4);
              top->connect(p, 0, k, 0);
              return "unable to resolve output endpoint " + str(p) + ":0";
          },
          true },
        { "inner input fed twice",
          [](std::shared_ptr<counting_root> top) {
              sx_hier_block2_sptr H = hier("H", 1, 0);
              sx_basic_block_sptr a = sx_make_nop(4), b = sx_make_null_source(4), s = sx_make_null_source(4);
              H->connect(H->self(), 0, a, 0);
              // Inside H both connections are accepted, as one is external wiring and the other an
              // ordinary edge. They collide at a:0 only when flattened, and since top's s->a goes
              // in first, the text names that edge.
              H->connect(b, 0, a, 0);
              top->connect(s, 0, H, 0);
              return "destination already in use by edge " + edge(s, 0, a, 0);
          },
          false },
    };
    for (const auto& c : cases) {
        // A fresh root per case keeps one case's faulty wiring out of the next.
        std::shared_ptr<counting_root> top = counting_root::make();
        std::string expected = c.build(top);
        std::string got = c.runtime ? error_text<std::runtime_error>([&] { top->flatten(); })
                                    : error_text<std::invalid_argument>([&] { top->flatten(); });
        EXPECT_EQ(expected, got) << c.what;
    }
}

TEST(HierBlock2, DisconnectAllAllowsRewiring)
{
    std::shared_ptr<copy_hier> h = copy_hier::make();
    // Drops the wiring made in the constructor. flatten() then finds external input 0 open, and
    // connecting the same pair again succeeds, whereas a leftover record would have it refused as
    // already wired.
    h->disconnect_all();
    EXPECT_EQ("In hierarchical block copy_hier, input 0 is not connected internally",
              error_text<std::runtime_error>([&] { h->flatten(); }));
    EXPECT_NO_THROW(h->connect(h->self(), 0, h->copy, 0));
}

TEST(HierBlock2, DisconnectBlockRemovesEveryEdgeOfIt)
{
    sx_hier_block2_sptr h = hier("h", 0, 0);
    sx_basic_block_sptr a = sx_make_nop(4), b = sx_make_nop(4), c = sx_make_nop(4);
    h->connect(a, 0, b, 0);
    h->connect(b, 0, c, 0);
    // b is the destination of one edge and the source of the other. The single call removes both,
    // which leaves nothing to flatten.
    h->disconnect(b);
    EXPECT_TRUE(h->flatten()->edges().empty());
}

TEST(HierBlock2, LockClimbsToTheOutermostBlockOnce)
{
    std::shared_ptr<counting_root> top = counting_root::make();
    std::shared_ptr<copy_hier> mid = copy_hier::make();
    sx_hier_block2_sptr inner = hier("inner", 1, 1);
    sx_basic_block_sptr c = sx_make_kludge_copy(4);
    inner->connect(inner->self(), 0, c, 0);
    inner->connect(c, 0, inner->self(), 0);
    // inner sits inside mid's graph, mid inside top's.
    mid->disconnect_all();
    mid->connect(mid->self(), 0, inner, 0);
    mid->connect(inner, 0, mid->self(), 0);
    top->connect(sx_make_null_source(4), 0, mid, 0);
    top->connect(mid, 0, sx_make_null_sink(4), 0);

    // The call starts two levels down and passes mid on its way, yet top counts 1, not one per
    // level.
    inner->lock();
    EXPECT_EQ(1, top->locks);
    mid->lock();
    EXPECT_EQ(2, top->locks);
    inner->unlock();
    mid->unlock();
    EXPECT_EQ(0, top->locks);

    // A block that is its own outermost block has nothing to lock.
    sx_hier_block2_sptr alone = hier("alone", 1, 1);
    EXPECT_NO_THROW(alone->lock());
    EXPECT_NO_THROW(alone->unlock());
}

TEST(HierBlock2, ParentLinkOfAnOutlivingChildIsNotFollowed)
{
    // Declared outside the scope below so that it outlives its parent.
    sx_hier_block2_sptr child = hier("child", 0, 0);
    {
        std::shared_ptr<counting_root> parent = counting_root::make();
        parent->connect(child);
        child->lock();
        EXPECT_EQ(1, parent->locks);
        parent->disconnect_all(); // leaves the child's link in place
    }
    // The parent is destroyed by now. The call must notice that instead of following the link to a
    // dead object.
    EXPECT_NO_THROW(child->lock());
    EXPECT_NO_THROW(child->unlock());
}

TEST(HierBlock2, RefusedConnectLeavesNoParentLink)
{
    std::shared_ptr<counting_root> top = counting_root::make();
    sx_hier_block2_sptr h = hier("h", 1, 1);
    // Item sizes differ: refused by the flow graph.
    EXPECT_THROW(top->connect(sx_make_nop(1), 0, h, 0), std::invalid_argument);
    // Had the refused connect already recorded top as the parent, this call would reach it and
    // raise the count to 1.
    h->lock();
    EXPECT_EQ(0, top->locks);
}

TEST(HierBlock2, HierarchyThatContainsItselfIsRefusedWhenFlattened)
{
    sx_hier_block2_sptr a = hier("a", 0, 0), b = hier("b", 0, 0);
    // Both connections are accepted, so the loop comes to light only in flatten(). lock() must
    // also stop climbing, although the parent links lead from a to b and back.
    a->connect(b);
    b->connect(a);
    EXPECT_THROW(a->flatten(), std::runtime_error);
    EXPECT_NO_THROW(a->lock());
    b->disconnect(a); // break the ownership cycle
}
