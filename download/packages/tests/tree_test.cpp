// The package trees: links, three-state selection, sizes and the search.
#include "packages/PackageIndex.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace packagetest;

namespace
{

// Each test gets a freshly loaded index, so ticks made by one test cannot reach another.
class TreeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        UsePentiumThree();
        index.SetLog([](const std::string &) {});
        ASSERT_TRUE(index.LoadIndex(FixturePath("Packages"), true)) << index.LastError();
        ASSERT_TRUE(index.CheckVirtualPackages()) << index.LastError();
        // Borrowed from the index, and usable only as long as the index lives.
        set = index.GetSelectionSet();
    }

    // Walks down one level for each name, taking the first sibling that matches. An empty path
    // gives the starting item, and a missing name gives null, which most callers here use
    // unchecked.
    PackageTreeItem *Item(PackageTreeItem *from, const std::vector<std::string> &path)
    {
        PackageTreeItem *at = from;
        for (const std::string &name : path) {
            PackageTreeItem *child = at->FirstChild();
            while (child && child->Name() != name)
                child = child->NextSibling();
            if (!child)
                return nullptr;
            at = child;
        }
        return at;
    }

    PackageIndex index;
    SelectionSet *set = nullptr;
};

TEST_F(TreeTest, RequiredPackagesAndSizesFromTheIndex)
{
    // The view tree is the active one after loading; the main tree needs SetMode(kModeAll).
    EXPECT_EQ(set->Mode(), kModeView);
    PackageTreeItem *main = set->MainRoot();
    PackageTreeItem *glibc = Item(main, {"Base", "glibc"});
    ASSERT_NE(glibc, nullptr);
    EXPECT_TRUE(glibc->IsSelected());
    EXPECT_TRUE(glibc->IsRequired());
    EXPECT_EQ(glibc->Size(), 3048u);
    EXPECT_EQ(glibc->Version(), "2.2.4");
    EXPECT_EQ(glibc->Description(), " GNU C library The library every program needs.");
    EXPECT_FALSE(Item(main, {"Base", "bash"})->IsSelected());
    // A category's size is the sum of its packages in bytes, ticked or not: 23149 here, although
    // bash is not selected.
    EXPECT_EQ(Item(main, {"Base"})->Size(), 3048u + 1 + 20000 + 100);
    EXPECT_EQ(main->Size(),
              3048u + 1 + 20000 + 100 + 4096 + 1024 + 5100 + 750 + 6000 + 300 + 200 + 400);
    // The linked view item reads the main tree's record.
    PackageTreeItem *viewGlibc = Item(set->ViewRoot(), {"Recommended", "glibc"});
    ASSERT_NE(viewGlibc, nullptr);
    // The view item points at the main tree's item instead of copying it, but keeps its own place:
    // its parent is the view's category.
    EXPECT_EQ(viewGlibc->Link(), glibc);
    EXPECT_TRUE(viewGlibc->IsRequired());
    EXPECT_EQ(viewGlibc->Size(), 3048u);
    EXPECT_EQ(viewGlibc->Parent(), Item(set->ViewRoot(), {"Recommended"}));
}

TEST_F(TreeTest, TicksStatesAndKilobytes)
{
    PackageTreeItem *view = set->ViewRoot();
    PackageTreeItem *recommended = Item(view, {"Recommended"});
    PackageTreeItem *development = Item(view, {"Development"});
    PackageTreeItem *editorHere = Item(view, {"Recommended", "editor"});
    PackageTreeItem *editorThere = Item(view, {"Development", "editor"});
    PackageTreeItem *base = Item(set->MainRoot(), {"Base"});

    // An unlikely starting value, so that a call which fails to write the size would be noticed.
    uint32_t kb = 99;
    // Only the required glibc (3048) and base-files (100) to start with.
    EXPECT_EQ(set->SelectItem(Item(view, {"Recommended", "bash"}), kb, false), 3u);
    // Unticking bash leaves the required glibc ticked, so the category is partly selected.
    EXPECT_EQ(recommended->State(), kStatePartly);

    // The steps build on each other and must stay in order. The sizes come to 8, 8, 3 and 0 KB:
    // 8248 bytes is 8 KB, and one byte more changes nothing. The last step also unticks glibc,
    // although it is required, which leaves only the 100 bytes of base-files.
    struct Step {
        const char *what;
        PackageTreeItem *item;
        bool select;
        uint32_t kb;
        int recommended, development, editor;
    } steps[] = {
        // One tick on a package listed in two categories shows in both and in
        // the main tree; the size is the main tree's, in whole KB.
        {"editor", editorHere, true, (3148 + 5100) / 1024, kStatePartly, kStatePartly, kStateFull},
        {"whole category", recommended, true, (3148 + 5100 + 1) / 1024, kStateFull, kStatePartly,
         kStateFull},
        {"editor off elsewhere", editorThere, false, (3148 + 1) / 1024, kStatePartly, kStateNone,
         kStateNone},
        {"whole category off", recommended, false, 100 / 1024, kStateNone, kStateNone, kStateNone},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(set->SelectItem(s.item, kb, s.select), s.kb);
        // The size comes back twice, as the return value and through the reference, and the two
        // must agree.
        EXPECT_EQ(kb, s.kb);
        EXPECT_EQ(recommended->State(), s.recommended);
        EXPECT_EQ(development->State(), s.development);
        EXPECT_EQ(editorHere->State(), s.editor);
        EXPECT_EQ(editorThere->State(), s.editor);
        EXPECT_EQ(Item(set->MainRoot(), {"Tools", "editor"})->IsSelected(), s.editor == kStateFull);
    }

    // The main tree: Base half ticked, then whole.
    EXPECT_EQ(set->SetMode(kModeAll), kModeView);
    // Only base-files is still ticked in Base after the last step above.
    EXPECT_EQ(base->State(), kStatePartly);
    // 23149 bytes, cut down to 22 KB.
    EXPECT_EQ(set->SelectItem(base, kb, true), (3048u + 1 + 20000 + 100) / 1024);
    EXPECT_EQ(base->State(), kStateFull);
    EXPECT_EQ(set->MainRoot()->State(), kStatePartly);
    // Only package names are collected; the ticked category Base itself is not among them.
    NameSet selected;
    set->CollectSelected(selected);
    EXPECT_EQ(selected, (NameSet{"base-files", "bash", "coreutils", "glibc"}));
}

TEST_F(TreeTest, SearchWalksTheIndexAndWraps)
{
    set->SetMode(kModeAll);
    PackageTreeItem *main = set->MainRoot();
    // The path lists the items from below the root down to the hit. A category can be a hit
    // itself, as Libraries is. Once the hits run out, the search keeps failing until it is
    // restarted, and then gives the first hit again.
    struct Step {
        bool restart;
        bool found;
        std::vector<PackageTreeItem *> path;
    } steps[] = {
        {true, true, {Item(main, {"Libraries"})}},
        {false, true, {Item(main, {"Base"}), Item(main, {"Base", "glibc"})}},
        {false, true, {Item(main, {"Libraries"}), Item(main, {"Libraries", "libfoo"})}},
        {false, true, {Item(main, {"Libraries"}), Item(main, {"Libraries", "libtext"})}},
        {false, false, {}},
        {false, false, {}},
        {true, true, {Item(main, {"Libraries"})}},
    };
    int n = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(n++);
        // Starts with the root in it to show that Search replaces the contents, and empties them
        // when nothing is found.
        std::vector<PackageTreeItem *> path{main};
        // The upper-case text finds both Libraries and glibc, so case is ignored and a match may
        // lie inside a name.
        EXPECT_EQ(set->Search("LIB", path, s.restart), s.found);
        EXPECT_EQ(path, s.path);
    }
}

} // namespace
