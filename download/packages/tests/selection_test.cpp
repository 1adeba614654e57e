// The dependency graph, the selection closure and the install order.
#include "packages/PackageIndex.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace packagetest;

namespace
{

// Gives 1 for equal texts, the opposite sense of strcmp, as the graph and the list expect of a
// match function.
int SameText(const void *a, const void *b)
{
    return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
}

TEST(Graph, OperationResults)
{
    // The graph is run once with only the match function and once with a key function as well.
    // Both must give the same results.
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed);
        PackageGraph graph;
        PackageGraph::KeyOf key = nullptr;
        if (indexed)
            key = [](const void *data) { return static_cast<const char *>(data); };
        graph.Init(SameText, nullptr, key);
        // The second "a" is a separate array, so a match on it proves that nodes are compared by
        // text and not by address.
        char a[] = "a", b[] = "b", c[] = "c", a2[] = "a";
        void *out = nullptr;
        EXPECT_EQ(graph.AddNode(a), 0);
        // 1 means that an equal node is already there. The edge to c fails with -1 just below
        // because c is not a node yet.
        EXPECT_EQ(graph.AddNode(a2), 1);
        EXPECT_EQ(graph.AddNode(b), 0);
        EXPECT_EQ(graph.AddEdge(a, c), -1);
        EXPECT_EQ(graph.AddNode(c), 0);
        EXPECT_EQ(graph.AddEdge(a, b), 0);
        // Found through the equal text, the edge counts as a duplicate, so EdgeCount() below stays
        // at 3.
        EXPECT_EQ(graph.AddEdge(a2, b), 1);
        EXPECT_EQ(graph.AddEdge(b, c), 0);
        EXPECT_EQ(graph.AddEdge(c, a), 0); // a cycle is not reported
        EXPECT_EQ(graph.EdgeCount(), 3u);
        EXPECT_EQ(graph.HasEdge(a, b), 1);
        EXPECT_EQ(graph.HasEdge(b, a), 0);
        EXPECT_EQ(graph.HasEdge("x", a), 0);
        EXPECT_EQ(graph.RemoveNode(b, &out), -1); // has edges and is a target

        // The result list gets no match or release function: it only borrows the arrays on this
        // test's stack.
        PtrList order;
        order.Init(nullptr, nullptr);
        ASSERT_EQ(graph.Sort(order), 0);
        std::string names;
        // The edges form the ring a, b, c, a. Sort still succeeds and starts from the node added
        // first.
        for (PtrListNode *n = order.Head(); n; n = n->next)
            names += static_cast<const char *>(n->data);
        EXPECT_EQ(names, "abc");

        EXPECT_EQ(graph.RemoveEdge(c, a), 0);
        EXPECT_EQ(graph.RemoveEdge(c, a), -1);
        EXPECT_EQ(graph.RemoveEdge(a, b), 0);
        // With both c to a and a to b removed, nothing leads to or from a, so it can go. The
        // pointer handed back is the one first added, not the equal a2.
        EXPECT_EQ(graph.RemoveNode(a, &out), 0);
        EXPECT_EQ(out, a);
        EXPECT_EQ(graph.NodeCount(), 2u);
        EXPECT_EQ(graph.FindNode(a, nullptr), -1);
    }
}

TEST(Graph, ListOperations)
{
    // Static, so that the lambda can count without a capture. It is set to 0 on entry because the
    // value would outlast a repeated run of the test.
    static int released;
    released = 0;
    PtrList list;
    list.Init(SameText, [](void *) { ++released; });
    char a[] = "a", b[] = "b", c[] = "c";
    EXPECT_EQ(list.AddUnique(a), 0);
    EXPECT_EQ(list.AddUnique(b), 0);
    // The equal text is turned away, so the list never keeps the literal and cannot write to it or
    // release it.
    EXPECT_EQ(list.AddUnique(const_cast<char *>("a")), 1);
    ASSERT_TRUE(list.InsertAfter(nullptr, c)); // at the head; the tail stays
    EXPECT_EQ(list.Tail()->data, b);
    // The list is now c, a, b. RemoveAfter hands the data back to the caller without releasing it,
    // which is why the final count of releases is 1 and not 3.
    EXPECT_EQ(list.RemoveAfter(list.Head()), a);
    EXPECT_EQ(list.RemoveAfter(list.Head()), b);
    // Taking out the last node must move the tail back, or a later append would hang on a removed
    // node.
    EXPECT_EQ(list.Tail(), list.Head());
    EXPECT_EQ(list.RemoveAfter(list.Head()), nullptr);
    EXPECT_EQ(list.Count(), 1u);
    list.Destroy();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(list.Head(), nullptr);
}

class SelectionTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The processor is pinned before the load, so that the results do not depend on the
        // machine running the tests.
        UsePentiumThree();
        index.SetLog([](const std::string &) {});
        ASSERT_TRUE(index.LoadIndex(FixturePath("Packages"), true)) << index.LastError();
        ASSERT_TRUE(index.CheckVirtualPackages()) << index.LastError();
    }

    std::vector<std::string> Ordered(size_t location = 0)
    {
        std::vector<std::string> names;
        std::vector<PackageRecord *> list;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(index.GetLocationPackages(location, list));
        for (PackageRecord *record : list)
            names.push_back(record->name);
        return names;
    }

    PackageIndex index;
};

TEST_F(SelectionTest, UnresolvedClosureAndOrder)
{
    // The unresolved map names just the direct needs of the ticked packages, while the closed set
    // holds the indirect ones too. For app the map has gawk and libtext, and glibc appears only
    // after CompleteSelection(). An unknown name such as ghost is dropped and does not make the
    // result false.
    struct Case {
        const char *what;
        NameSet ticked;
        bool resolved;
        DependencyMap unresolved;
        NameSet closed;
        std::vector<std::string> order;
    } cases[] = {
        // A virtual dependency with no alternative in: the first by name.
        {"dependent before dependency",
         {"app"},
         false,
         {{"app", {"gawk", "libtext"}}},
         {"app", "gawk", "glibc", "libtext"},
         {"app", "gawk", "libtext", "glibc"}},
        // An alternative already ticked is the one taken.
        {"alternative already in",
         {"scripts", "mawk"},
         false,
         {{"scripts", {"coreutils"}}, {"mawk", {"glibc"}}},
         {"bash", "coreutils", "glibc", "mawk", "scripts"},
         {"scripts", "coreutils", "bash", "mawk", "glibc"}},
        // Required packages go behind the others of their location.
        {"required last",
         {"bash", "base-files", "ghost"},
         false,
         {{"bash", {"glibc"}}},
         {"base-files", "bash", "glibc"},
         {"bash", "base-files", "glibc"}},
        {"nothing missing",
         {"glibc", "libfoo"},
         true,
         {},
         {"glibc", "libfoo"},
         {"libfoo", "glibc"}},
        {"only unknown names", {"ghost"}, true, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one index, so what the previous case selected has to go first.
        index.ClearSelection();
        DependencyMap unresolved;
        EXPECT_EQ(index.AddWithDependencies(c.ticked, unresolved, true), c.resolved);
        EXPECT_EQ(unresolved, c.unresolved);
        EXPECT_TRUE(index.CompleteSelection());
        EXPECT_EQ(index.SelectedNames(), c.closed);
        ASSERT_TRUE(index.OrderSelection()) << index.LastError();
        EXPECT_EQ(Ordered(), c.order);
        // Everything lies in location 0, so location 1 must be refused, even when nothing is
        // selected.
        std::vector<PackageRecord *> none;
        EXPECT_FALSE(index.GetLocationPackages(1, none));
    }
}

TEST_F(SelectionTest, AlternativeChosenInTheSamePass)
{
    // scripts needs gawk|mawk and coreutils; app needs libtext and the same
    // virtual package: ticked together, both take gawk, and a second check
    // with everything in finds nothing missing.
    DependencyMap unresolved;
    // False tells that something had to be added, not that the call failed.
    EXPECT_FALSE(index.AddWithDependencies({"app", "scripts"}, unresolved, true));
    EXPECT_EQ(unresolved,
              (DependencyMap{{"app", {"gawk", "libtext"}}, {"scripts", {"coreutils", "gawk"}}}));
    EXPECT_TRUE(index.CompleteSelection());
    // Bash and glibc are in neither list above: they come in when the selection is completed.
    NameSet all = index.SelectedNames();
    EXPECT_EQ(all, (NameSet{"app", "bash", "coreutils", "gawk", "glibc", "libtext", "scripts"}));
    index.ClearSelection();
    // The map is the caller's, so it is emptied here to make the final check speak for the second
    // call alone.
    unresolved.clear();
    EXPECT_TRUE(index.AddWithDependencies(all, unresolved, true));
    EXPECT_TRUE(unresolved.empty());
}

} // namespace
