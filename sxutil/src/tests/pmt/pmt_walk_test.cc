// Walks through a value's structure (text, byte format, equality, release)
// on values that are huge, deeply nested or cyclic: each either finishes or
// raises a clear exception, and never hangs or overflows the stack. Every
// case runs in a child process with a time limit.
#include <pmt.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace pmt;

namespace {

// Runs body in a forked child and returns its verdict: body's own text (empty
// when it passed), or what became of a child that hung or died.
std::string in_child(const std::function<std::string()>& body, int seconds = 30)
{
    // The child writes its verdict to fds[1] and the parent reads it from fds[0]. Bodies return
    // text because a test failure recorded inside the child would vanish with the child's copy of
    // memory.
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    pid_t pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        close(fds[0]);
        std::string verdict;
        try {
            // An exception must not leave this block, or the child would unwind into its copy of
            // the test runner and go on running tests.
            verdict = body();
        } catch (const std::exception& e) {
            verdict = std::string("unexpected exception: ") + e.what();
        }
        ssize_t ignored = write(fds[1], verdict.data(), verdict.size());
        (void)ignored;
        // Ends the child at once, without exit handlers or a second flush of output buffers copied
        // from the parent. Values still held by the child go back to the system with its memory.
        _exit(0);
    }
    // The parent has to give up its own write end, or the read below would never see the end of
    // the data after the child is gone.
    close(fds[1]);
    std::string verdict;
    bool hung = false;
    pollfd p{fds[0], POLLIN, 0};
    for (;;) {
        // The limit applies to each wait for data. As a body's verdict is written only after the
        // body has finished, the first wait covers the whole run of the body.
        int r = poll(&p, 1, seconds * 1000);
        if (r == 0) {
            hung = true;
            break;
        }
        char buf[512];
        ssize_t n = read(fds[0], buf, sizeof buf);
        // Zero means the write end was closed, which happens when the child exits and also when it
        // is killed, so a crash ends the loop at once instead of using up the time limit.
        if (n <= 0)
            break;
        verdict.append(buf, size_t(n));
    }
    close(fds[0]);
    // The kill must come before the wait, since waiting for a child that hangs would hang the test
    // as well.
    if (hung)
        kill(pid, SIGKILL);
    int status = 0;
    // Collects the exit status and keeps the finished child from staying behind as a zombie.
    waitpid(pid, &status, 0);
    // Asked before the signal check, because a child killed for being late would otherwise be
    // reported as ended by that signal.
    if (hung)
        return "no result within " + std::to_string(seconds) + " s";
    // A stack overflow shows up here: the child dies from a signal before it writes, so the
    // verdict alone would be empty and look like a pass.
    if (WIFSIGNALED(status))
        return "child ended by signal " + std::to_string(WTERMSIG(status));
    return verdict;
}

// The verdict on a call that must raise E with a text starting with prefix,
// no longer than a few hundred characters.
template <typename E>
std::string raises(const std::function<void()>& call, const std::string& prefix)
{
    // The handler for E has to come first, because the general handler after it would catch E too.
    try {
        call();
    } catch (const E& e) {
        std::string text = e.what();
        // The quoted text is cut at 300 characters so that a failure to shorten a huge value does
        // not flood the report.
        if (text.rfind(prefix, 0) != 0)
            return "text \"" + text.substr(0, 300) + "\" does not start with \"" + prefix + "\"";
        if (text.size() > 300)
            return "text of " + std::to_string(text.size()) + " characters";
        // The empty string stands for a pass, as in_child's callers expect.
        return "";
    } catch (const std::exception& e) {
        return std::string("other exception: ") + e.what();
    }
    return "no exception";
}

// depth lists, each the only element of the one around it, holding x.
pmt_handle nested_lists(int depth, const pmt_handle& x)
{
    pmt_handle v = x;
    // Wraps from the inside out without recursion, so depth 2 gives ((x)) and depth 0 gives x
    // itself.
    for (int i = 0; i < depth; i++)
        v = pmt_cons(v, PMT_NIL);
    return v;
}

// Works like nested_lists with vectors of one element, so depth 2 gives #(#(x)).
pmt_handle nested_vectors(int depth, const pmt_handle& x)
{
    pmt_handle v = x;
    for (int i = 0; i < depth; i++)
        v = pmt_make_vector(1, v);
    return v;
}

// Each tuple holds the one inside it first and PMT_T second, so the nesting runs through the first
// element only.
pmt_handle nested_tuples(int depth, const pmt_handle& x)
{
    pmt_handle v = x;
    for (int i = 0; i < depth; i++)
        v = pmt_make_tuple(v, PMT_T);
    return v;
}

// The list (1) whose rest is itself: (1 1 1 ...).
pmt_handle one_pair_cycle()
{
    pmt_handle p = pmt_cons(pmt_from_long(1), PMT_NIL);
    // The pair now holds a reference to itself. A walk along the rest of the list meets the same
    // pair at each step and never reaches nil.
    pmt_set_cdr(p, p);
    return p;
}

// (a b c b c ...): a tail of two pairs that returns to the second pair.
pmt_handle tail_cycle()
{
    pmt_handle c = pmt_cons(pmt_intern("c"), PMT_NIL);
    pmt_handle b = pmt_cons(pmt_intern("b"), c);
    // The pairs are built from the back, and this call closes the loop from c to b. The pair a
    // stays outside it, so a check that only looks for a return to the first pair would miss the
    // cycle.
    pmt_set_cdr(c, b);
    return pmt_cons(pmt_intern("a"), b);
}

// The slot is filled with nil first because the vector must exist before it can hold itself. This
// cycle runs through an element and not through the rest of a list, so it looks like endless
// nesting.
pmt_handle self_holding_vector()
{
    pmt_handle v = pmt_make_vector(1, PMT_NIL);
    pmt_vector_set(v, 0, v);
    return v;
}

// Cyclic values are never freed; the child that made them ends anyway.

struct walk_case {
    // Printed with a failure, to tell which case of the table it came from.
    const char* name;
    // Runs in the child and returns an empty string on success or a description of what went
    // wrong.
    std::function<std::string()> body;
};

// Far more levels than the thousand that writing and comparing accept, so a walk with no limit
// would need one stack frame for each of them.
const int deep = 300000;

} // namespace

TEST(PmtWalk, ExceptionsNameOnlyTheStartOfHugeDeepOrCyclicValues)
{
    const walk_case cases[] = {
        {"to_long of a one-pair cycle",
         [] {
             // The wrong-type error itself has to describe the cycle, so building the text must
             // stop early although the list has no end.
             return raises<pmt_wrong_type>([] { pmt_to_long(one_pair_cycle()); },
                                           "pmt_to_long: wrong type: (1 1 1 1 ");
         }},
        {"to_long of a list nested 300000 deep",
         [] {
             // The value's text is cut after 200 characters, all opening brackets here, and dots
             // follow. With the 25 characters before it and the three dots that makes 228, within
             // the limit set by raises.
             return raises<pmt_wrong_type>([] { pmt_to_long(nested_lists(deep, PMT_T)); },
                                           "pmt_to_long: wrong type: " + std::string(200, '(') +
                                               "...");
         }},
        {"car of a vector holding itself",
         [] {
             return raises<pmt_wrong_type>([] { pmt_car(self_holding_vector()); },
                                           "pmt_car: wrong type: #(#(#(#(");
         }},
        {"serialising a one-pair cycle",
         [] {
             // Serialising has no form for a list without an end, so it reports the cycle as not
             // implemented.
             return raises<pmt_notimplemented>([] { pmt_serialize_str(one_pair_cycle()); },
                                               "pmt_serialize: cyclic list: (1 1 1 ");
         }},
        {"serialising a list with a cyclic tail",
         [] {
             return raises<pmt_notimplemented>([] { pmt_serialize_str(tail_cycle()); },
                                               "pmt_serialize: cyclic list: (a b c b c ");
         }},
        {"serialising a vector holding itself",
         [] {
             // Vectors are refused as a kind when serialising, so the message names the vector and
             // says nothing of a cycle.
             return raises<pmt_notimplemented>([] { pmt_serialize_str(self_holding_vector()); },
                                               "pmt_serialize (vector): #(#(#(");
         }},
        {"serialising a cycle inside a list inside a vector",
         [] {
             // The walk goes through the outer list, meets v and refuses it before it gets to the
             // cycle inside. The text therefore starts with the vector, then the list in it, then
             // the repeating list: #( and ( and (1 1 1.
             pmt_handle v = pmt_make_vector(1, pmt_cons(one_pair_cycle(), PMT_NIL));
             return raises<pmt_notimplemented>([&] { pmt_serialize_str(pmt_cons(v, PMT_NIL)); },
                                               "pmt_serialize (vector): #(((1 1 1 ");
         }},
    };
    for (const walk_case& c : cases)
        EXPECT_EQ(in_child(c.body), "") << c.name;
}

TEST(PmtWalk, WritingRefusesCyclesAndNestingPastAThousand)
{
    const walk_case cases[] = {
        {"a one-pair cycle",
         [] {
             return raises<pmt_notimplemented>([] { pmt_write_string(one_pair_cycle()); },
                                               "pmt_write: cyclic list: (1 1 ");
         }},
        {"a list with a cyclic tail",
         [] {
             return raises<pmt_notimplemented>([] { pmt_write_string(tail_cycle()); },
                                               "pmt_write: cyclic list: (a b c b ");
         }},
        {"a cycle as a vector's element",
         [] {
             // The text starts with the cyclic list and not with the vector around it, so the
             // exception names the part that caused the refusal.
             return raises<pmt_notimplemented>(
                 [] { pmt_write_string(pmt_make_vector(2, one_pair_cycle())); },
                 "pmt_write: cyclic list: (1 1 ");
         }},
        {"a vector holding itself",
         [] {
             // A cycle through elements is caught by the depth limit, not by the check for cyclic
             // lists, hence the different message.
             return raises<pmt_notimplemented>([] { pmt_write_string(self_holding_vector()); },
                                               "pmt_write: nesting too deep: #(#(");
         }},
        {"lists nested 100000 deep",
         [] {
             return raises<pmt_notimplemented>(
                 [] { pmt_write_string(nested_lists(100000, PMT_T)); },
                 "pmt_write: nesting too deep: ((");
         }},
        {"lists nested 300000 deep through the stream operator",
         [] {
             return raises<pmt_notimplemented>(
                 [] {
                     // The stream operator must be held to the same limit as pmt_write_string, and
                     // it reports under the same name.
                     std::ostringstream s;
                     s << nested_lists(deep, PMT_T);
                 },
                 "pmt_write: nesting too deep: ((");
         }},
        {"tuples nested 300000 deep",
         [] {
             return raises<pmt_notimplemented>([] { pmt_write_string(nested_tuples(deep, PMT_T)); },
                                               "pmt_write: nesting too deep: {{");
         }},
        {"a thousand nested lists are written, one more are refused",
         [] {
             // The deepest nesting still accepted. The 7 in the middle is not a list and adds no
             // level, so the text is 1000 opening brackets, the 7 and 1000 closing ones.
             std::string text = pmt_write_string(nested_lists(1000, pmt_from_long(7)));
             if (text != std::string(1000, '(') + "7" + std::string(1000, ')'))
                 return "text of 1000 nested lists: " + text.substr(0, 100);
             return raises<pmt_notimplemented>([] { pmt_write_string(nested_lists(1001, PMT_T)); },
                                               "pmt_write: nesting too deep: ");
         }},
        {"a thousand nested vectors are written, one more are refused",
         [] {
             std::string text = pmt_write_string(nested_vectors(1000, PMT_NIL));
             std::string want;
             for (int i = 0; i < 1000; i++)
                 want += "#(";
             // The innermost nil is written as (), and the thousand closing brackets belong to the
             // vectors. An empty list inside does not count as one more level.
             want += "()" + std::string(1000, ')');
             if (text != want)
                 return "text of 1000 nested vectors: " + text.substr(0, 100);
             return raises<pmt_notimplemented>(
                 [] { pmt_write_string(nested_vectors(1001, PMT_NIL)); },
                 "pmt_write: nesting too deep: ");
         }},
    };
    for (const walk_case& c : cases)
        EXPECT_EQ(in_child(c.body), "") << c.name;
}

TEST(PmtWalk, EqualityRefusesTwoCyclesAndNestingPastAThousand)
{
    const walk_case cases[] = {
        {"two distinct one-pair cycles",
         [] {
             // The two cycles are separate objects with equal elements, so no difference ever
             // turns up and the comparison has to recognise the loop itself.
             return raises<pmt_notimplemented>(
                 [] { pmt_equal(one_pair_cycle(), one_pair_cycle()); },
                 "pmt_equal: cyclic list: (1 1 ");
         }},
        {"a cycle and a list are unequal, either way round",
         [] {
             // The finite list (1 1) matches the cycle for two elements and then ends where the
             // cycle goes on. That settles the answer, so no exception is due.
             pmt_handle l = pmt_cons(pmt_from_long(1), pmt_cons(pmt_from_long(1), PMT_NIL));
             if (pmt_equal(one_pair_cycle(), l) || pmt_equal(l, one_pair_cycle()) ||
                 pmt_equal(tail_cycle(), pmt_cons(pmt_intern("a"), PMT_NIL)))
                 return std::string("a cycle equals a finite list");
             // The same object on both sides counts as equal even though it is cyclic; only two
             // distinct cycles are refused.
             pmt_handle c = one_pair_cycle();
             if (!pmt_equal(c, c))
                 return std::string("a cycle is not equal to itself");
             return std::string();
         }},
        {"two vectors holding themselves",
         [] {
             return raises<pmt_notimplemented>(
                 [] { pmt_equal(self_holding_vector(), self_holding_vector()); },
                 "pmt_equal: nesting too deep: #(#(");
         }},
        {"lists nested 300000 deep",
         [] {
             // Built twice on purpose: one shared value would be equal to itself and never be
             // walked.
             return raises<pmt_notimplemented>(
                 [] { pmt_equal(nested_lists(deep, PMT_T), nested_lists(deep, PMT_T)); },
                 "pmt_equal: nesting too deep: ((");
         }},
        {"dictionaries nested 300000 deep in their keys",
         [] {
             // Each round makes the dictionary so far the key of a new one, so comparing keys
             // leads one level further down. The text of a dictionary does not show its contents,
             // which is why the expected message has no repeated brackets.
             auto make = [] {
                 pmt_handle d = pmt_make_dict();
                 for (int i = 0; i < deep; i++)
                     d = pmt_dict_add(pmt_make_dict(), d, PMT_T);
                 return d;
             };
             return raises<pmt_notimplemented>([&] { pmt_equal(make(), make()); },
                                               "pmt_equal: nesting too deep: #<dict>");
         }},
        {"a thousand nested lists, vectors and tuples compare, one more are refused",
         [] {
             typedef pmt_handle (*maker)(int, const pmt_handle&);
             // The three builders have the same signature, so one body checks the same limit for
             // lists, vectors and tuples.
             for (maker m : {nested_lists, nested_vectors, nested_tuples}) {
                 // The values differ only in the innermost number, 3 against 4, so a right answer
                 // requires the comparison to go through all 1000 levels.
                 if (!pmt_equal(m(1000, pmt_from_long(3)), m(1000, pmt_from_long(3))) ||
                     pmt_equal(m(1000, pmt_from_long(3)), m(1000, pmt_from_long(4))))
                     return std::string("1000 nested values compare wrongly");
                 std::string verdict =
                     raises<pmt_notimplemented>([m] { pmt_equal(m(1001, PMT_T), m(1001, PMT_T)); },
                                                "pmt_equal: nesting too deep: ");
                 // Stops at the first builder that fails, since a later pass must not hide its
                 // verdict.
                 if (!verdict.empty())
                     return verdict;
             }
             return std::string();
         }},
    };
    for (const walk_case& c : cases)
        EXPECT_EQ(in_child(c.body), "") << c.name;
}

TEST(PmtWalk, ReleasingDeeplyNestedValuesOfEveryKindDoesNotRecurse)
{
    const walk_case cases[] = {
        {"vectors",
         [] {
             // The result is not kept, so the whole chain is released at the end of this
             // statement. That release is what is tested: a recursive one would overflow the stack
             // and end the child by a signal.
             nested_vectors(1000000, PMT_T);
             return std::string();
         }},
        {"tuples",
         [] {
             nested_tuples(1000000, PMT_T);
             return std::string();
         }},
        {"lists in vectors in tuples",
         [] {
             // Each round adds a pair, a vector and a tuple, 900000 levels in all, so the release
             // has to pass from one kind to the next without a nested call for each level.
             pmt_handle v = PMT_NIL;
             for (int i = 0; i < deep; i++)
                 v = pmt_make_tuple(pmt_make_vector(1, pmt_cons(v, PMT_NIL)));
             return std::string();
         }},
        {"dictionaries",
         [] {
             // The nesting runs through the values here, each dictionary holding the previous one
             // under the key k. The chain is released when d goes out of scope on return.
             pmt_handle d = pmt_make_dict();
             for (int i = 0; i < deep; i++)
                 d = pmt_dict_add(pmt_make_dict(), pmt_intern("k"), d);
             return std::string();
         }},
    };
    for (const walk_case& c : cases)
        EXPECT_EQ(in_child(c.body), "") << c.name;
}
