// The category description: main and view blocks, keyword lines, sets and
// their closure.
#include "packages/PackageIndex.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace packagetest;

namespace
{

// Feeds small category descriptions to ParseCategories and compares the error text, the trees or
// the closed sets that come out. The texts are built around kMain and kView: MainWith puts a block
// into the main tree in front of a good view tree, and ViewWith puts one into the view tree behind
// a good main tree, so that a case breaks one place. Children and Child read a tree back as names
// through its first child and next sibling links. Two tests go through LoadIndex with files
// instead, because item links, versions and reloads need the records of an index.
std::vector<std::string> Children(PackageTreeItem *item)
{
    std::vector<std::string> names;
    // A null item gives an empty list, so an absent tree fails the comparison of names instead of
    // crashing the test.
    for (PackageTreeItem *child = item ? item->FirstChild() : nullptr; child;
         child = child->NextSibling())
        names.push_back(child->Name());
    return names;
}

// Returns the first direct child of that name, or null when there is none. The item itself must
// not be null, which is why the view root is asserted before it is passed here.
PackageTreeItem *Child(PackageTreeItem *item, const std::string &name)
{
    for (PackageTreeItem *child = item->FirstChild(); child; child = child->NextSibling())
        if (child->Name() == name)
            return child;
    return nullptr;
}

// Nine lines, 0 to 8 when counted from zero as the parser's messages do. The line numbers expected
// in the view tree's error cases rest on this length, so a line added here shifts them.
const std::string kMain = "Category: Custom\n{\nCategory: A\n{\nPackages: a, b\nDescription: "
                          "first\n}\nDescription: root\n}\n";
const std::string kView = "Category: View\n{\nCategory: V\n{\nPackages: a\nDescription: "
                          "v\n}\nDescription: view\n}\n";

std::string MainWith(const std::string &block)
{
    return "Category: Custom\n{\n" + block + "Description: root\n}\n\n" + kView;
}

std::string ViewWith(const std::string &block)
{
    return kMain + "\nCategory: View\n{\nCategory: V\n{\n" + block +
           "Description: v\n}\nDescription: "
           "view\n}\n";
}

TEST(Categories, Errors)
{
    std::string deep;
    for (int i = 0; i < 70; ++i)
        deep += "Category: C" + std::to_string(i) + "\n{\n";
    struct Case {
        const char *what;
        std::string text;
        // The full message, compared exactly, with line numbers counted from zero.
        const char *error;
    } cases[] = {
        {"no main tree", kView, "Custom category not found"},
        {"no view tree", kMain, "View category not found"},
        {"no brace", "Category: Custom\nx\n", "No '{' found in line 1"},
        {"main tree cut after its name", "Category: Custom",
         "Category section for Custom not completed"},
        {"nothing in a category", MainWith("Category: A\n{\nDescription: d\n}\n"),
         "Section content error. Line 4"},
        {"empty list", MainWith("Category: A\n{\nPackages:  , ,\nDescription: d\n}\n"),
         "Empty Packages section"},
        {"no description", MainWith("Category: A\n{\nPackages: a\n}\n"),
         "No 'Description' keyword found in line 5"},
        {"no closing brace", MainWith("Category: A\n{\nPackages: a\nDescription: d\nx\n"),
         "Category section not completed (})"},
        {"a description naming a category after a block opens one",
         MainWith("Category: A\n{\nCategory: B\n{\nPackages: a\nDescription: b\n}\n"
                  "Description: Category of things\n}\n"),
         "No '{' found in line 10"},
        {"category line without a colon", MainWith("Category A\n{\n"),
         "Failed to split line 2 :Category A"},
        {"view package not in the main tree", ViewWith("Packages: zz\n"),
         "Could not find package zz in the main tree"},
        {"Hidden without a colon", ViewWith("Hidden a\n"), "Unable to split line 14 :Hidden a"},
        {"empty Hidden", ViewWith("Hidden: ,\n"), "Empty Hidden section"},
        {"empty Include", ViewWith("Include:\n"), "Empty Include section"},
        {"IfIncluded without Then", ViewWith("IfIncluded: c\n"),
         "Unable to split line 14 :IfIncluded: c"},
        {"empty IfIncluded", ViewWith("IfIncluded: c Then\n"), "Empty IfIncluded section"},
        {"empty IfLang", ViewWith("IfLang: ru Then ,\n"), "Empty IfLang section"},
        {"keywords running to the end", kMain + "\nCategory: View\n{\nCategory: V\n{\nSelected",
         "Category section not completed"},
        {"set line without a colon", kMain + "\n" + kView + "Set: s\nPackages a\nDescription: d\n",
         "Invalid line Packages a"},
        {"set of unmet conditional packages only",
         kMain + "\nCategory: View\n{\nCategory: V\n{\nIfIncluded: W Then b\nDescription: "
                 "v\n}\nDescription: view\n}\nSet: only\nPackages: b\nDescription: d\n",
         "Invalid setonly"},
        {"nesting beyond any real tree", MainWith(deep),
         "Categories nested too deeply in line 128"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new index for each case, so that the error comes from this text alone.
        PackageIndex index;
        std::vector<SetRecord> sets, languages;
        EXPECT_FALSE(index.ParseCategories(sets, languages, Lines(c.text)));
        EXPECT_EQ(index.LastError(), c.error);
    }
}

TEST(Categories, BlockLayouts)
{
    struct Case {
        const char *what;
        std::string text;
        // Shows where the main tree ended: View turns up in this list when no line separates the
        // two top-level blocks.
        std::vector<std::string> mainChildren;
        std::vector<std::string> firstChildren; // of the main tree's first child
    } cases[] = {
        // A block right after the top-level one becomes its child.
        {"view follows directly", kMain + kView, {"A", "View"}, {"a", "b"}},
        {"a line between", kMain + "\n" + kView, {"A"}, {"a", "b"}},
        {"list of blanks and commas",
         MainWith("Category: A\n{\nPackages:  ,a,,b\nDescription: d\n}\n"),
         {"A"},
         {"a", "b"}},
        {"names holding keywords",
         MainWith("Category: Description Packages\n{\nPackages: a, b\nDescription: d\n}\n"),
         {"Description Packages"},
         {"a", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PackageIndex index;
        std::vector<SetRecord> sets, languages;
        // The roots read below need a successful parse, so the first text that fails ends the
        // whole test.
        ASSERT_TRUE(index.ParseCategories(sets, languages, Lines(c.text))) << index.LastError();
        PackageTreeItem *root = index.GetSelectionSet()->MainRoot();
        EXPECT_EQ(Children(root), c.mainChildren);
        EXPECT_EQ(Children(root->FirstChild()), c.firstChildren);
        // The mode is the same whether View became a child of the main tree or stands beside it.
        EXPECT_EQ(index.GetSelectionSet()->Mode(), kModeAll);
    }
}

TEST(Categories, FixtureViewTreeAndSets)
{
    // The processor has to be fixed before the load, because it decides which variant of a package
    // is taken and so which version and dependencies it has.
    UsePentiumThree();
    PackageIndex index;
    index.SetLog([](const std::string &) {});
    ASSERT_TRUE(index.LoadIndex(FixturePath("Packages"), true)) << index.LastError();
    ASSERT_TRUE(index.CheckVirtualPackages()) << index.LastError();
    SelectionSet *set = index.GetSelectionSet();
    PackageTreeItem *view = set->ViewRoot();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Name(), "View");
    EXPECT_EQ(Children(view), (std::vector<std::string>{"Recommended", "Development"}));
    EXPECT_EQ(Children(Child(view, "Recommended")),
              (std::vector<std::string>{"glibc", "bash", "editor"}));
    // IfIncluded and IfLang items come before the Packages line's; two IfLang
    // lines for app make one item and the languages "ruuk".
    PackageTreeItem *development = Child(view, "Development");
    EXPECT_EQ(Children(development),
              (std::vector<std::string>{"libtext", "app", "editor", "tool"}));
    PackageTreeItem *app = Child(development, "app");
    ASSERT_NE(app->Link(), nullptr);
    EXPECT_EQ(app->Languages(), "ruuk");
    EXPECT_EQ(app->Version(), "2.0");
    EXPECT_EQ(app->Description(), " An application");
    // Inclusions are kept under the category that includes. Conditions are kept under the name
    // that must be present: Recommended leads to libtext, the package that waits for it.
    EXPECT_EQ(set->Inclusions().at("Development"), NameSet{"libfoo"});
    EXPECT_EQ(set->Conditions().at("Recommended"), NameSet{"libtext"});

    // Branches: Development's items; libtext's condition (Recommended) is not
    // in the set, so it goes; the category name itself is no package.
    ASSERT_EQ(index.PackageSets().size(), 1u);
    const SetRecord &base = index.PackageSets()[0];
    EXPECT_EQ(base.name, "base");
    EXPECT_EQ(base.description, "Base set");
    // What is left after the conditions are applied and category names are taken out; collected,
    // below, still holds Development and libtext.
    EXPECT_EQ(base.packages, (NameSet{"app", "bash", "editor", "glibc", "tool"}));
    EXPECT_EQ(base.collected,
              (NameSet{"Development", "app", "bash", "editor", "glibc", "libtext", "tool"}));
    ASSERT_EQ(index.LanguageSets().size(), 1u);
    EXPECT_EQ(index.LanguageSets()[0].language, "ru");
    EXPECT_EQ(index.LanguageSets()[0].packages, NameSet{"app"});
    EXPECT_EQ(index.Language(), "all");
}

TEST(Categories, AFailedReloadLeavesNoViewIntoTheOldMainTree)
{
    // The view tree's items link into the main tree: when a new description
    // breaks in its main tree, the old view tree goes too.
    UsePentiumThree();
    // The same index takes both loads: the good one comes first so that there is a view tree to
    // lose.
    PackageIndex index;
    index.SetLog([](const std::string &) {});
    ASSERT_TRUE(index.LoadIndex(FixturePath("Packages"), true)) << index.LastError();
    ASSERT_TRUE(index.CheckVirtualPackages());
    // The record is good and the fault is in the tree: category A has a description but neither
    // packages nor a nested category, so the parse ends before any view tree is reached.
    ASSERT_TRUE(
        WriteFile("broken-tree-Packages",
                  Record("a") + "Category: Custom\n{\nCategory: A\n{\nDescription: x\n}\n"));
    EXPECT_FALSE(index.LoadIndex("broken-tree-Packages", true));
    SelectionSet *set = index.GetSelectionSet();
    EXPECT_EQ(set->ViewRoot(), nullptr);
    // Choosing the view after the failure must give no root, and collecting from it must find
    // nothing rather than follow links to items that are gone.
    set->SetMode(kModeView);
    EXPECT_EQ(set->CurrentRoot(), nullptr);
    NameSet names;
    set->CollectSelected(names);
    EXPECT_TRUE(names.empty());
}

TEST(Categories, SetClosureAndInclusions)
{
    // Q includes P (P was known), then a later P includes Q: collecting the
    // branch ends.  W's condition rule adds d when W and its category are in
    // the set, and keeps c only then.
    std::string text = "Category: Custom\n{\nCategory: A\n{\nPackages: a, b, c, d\nDescription: "
                       "x\n}\nDescription: root\n}\n\n"
                       "Category: View\n{\n"
                       "Category: P\n{\nPackages: a\nDescription: p\n}\n"
                       "Category: Q\n{\nInclude: P\nPackages: b\nDescription: q\n}\n"
                       "Category: P\n{\nInclude: Q\nPackages: a\nDescription: p2\n}\n"
                       "Category: W\n{\nIfIncluded: P Then c, d\nDescription: w\n}\n"
                       "Description: view\n}\n"
                       "Set: loop\nBranches: Q\nDescription: d\n"
                       "Set: met\nPackages: P, W, c\nDescription: d\n"
                       "Set: unmet\nPackages: b, c\nDescription: d\n";
    PackageIndex index;
    std::vector<SetRecord> sets, languages;
    ASSERT_TRUE(index.ParseCategories(sets, languages, Lines(text))) << index.LastError();
    // The records keep the order of the text: loop, met, unmet.
    ASSERT_EQ(sets.size(), 3u);
    // Branch Q gives b and, through its Include, the a of P. P's own inclusion of Q leads back to
    // where the walk began and adds nothing new.
    EXPECT_EQ(sets[0].packages, (NameSet{"a", "b"}));
    // A Packages line takes P as a plain name, not as a branch, so its a does not come in. With P
    // and W both present, d is added and c may stay; then the two category names go.
    EXPECT_EQ(sets[1].packages, (NameSet{"c", "d"}));
    // Neither P nor W is in this set, so c is dropped and b alone is left.
    EXPECT_EQ(sets[2].packages, NameSet{"b"});
}

} // namespace
