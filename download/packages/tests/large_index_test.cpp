// A large index: 50,000 packages in one category, each depending on the
// next, on a thread with a small stack.
#include "packages/PackageIndex.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace packagetest;

namespace
{

// Names are padded to five digits, which fits indexes 0 to 49999. A count above 100000 would give
// six-digit names and break the match between name order and chain order.
constexpr int kCount = 50000;

std::string Name(int i)
{
    // The longest name here, such as p49999, takes seven bytes with its terminator.
    char name[16];
    std::snprintf(name, sizeof name, "p%05d", i);
    return name;
}

TEST(LargeIndex, ChainLoadsSelectsClosesAndOrders)
{
    UsePentiumThree();
    std::string text;
    // A record comes to about 152 bytes and its entry in the Packages list to 8 more, so 180 per
    // package holds the whole text without regrowing.
    text.reserve(kCount * 180);
    std::string all;
    for (int i = 0; i < kCount; ++i) {
        std::string name = Name(i);
        text += "Package: " + name + "\nVersion: 1\nPriority: optional\nArchitecture: i386\n" +
                "Filename: " + name + ".rpm\nSize: 2048\nDescription: " + name +
                "\ninstalled-size: 1\n";
        // The last package gets no Depends line, so the chain ends at p49999 instead of naming a
        // package that does not exist.
        if (i + 1 < kCount)
            text += "Depends: " + Name(i + 1) + "\n";
        text += "\n";
        all += (i ? ", " : "") + name;
    }
    // Everything is the first child of Custom, which the FirstChild() call below relies on.
    text += "Category: Custom\n{\nCategory: Everything\n{\nPackages: " + all +
            "\nDescription: all\n}\nDescription: root\n}\n\nCategory: View\n{\nCategory: "
            "First\n{\nPackages: p00000\nDescription: first\n}\nDescription: view\n}\n";
    ASSERT_TRUE(WriteFile("large-Packages", text));

    // The thread only fills this in, and the assertions run after it ends. The resolved flag
    // starts as true because false is the expected answer, so a call that never ran cannot pass.
    struct Result {
        bool loaded = false, checked = false, resolved = true, completed = false, ordered = false;
        uint32_t kb = 0;
        size_t selected = 0;
        std::vector<std::string> order;
        std::string error;
    } result;
    // 1 MB, as a Windows thread gets by default.
    RunOnStack(1 << 20, [&result]() {
        // The index is local to the lambda, so its destructor also has to cope with 50,000 linked
        // records on the small stack.
        PackageIndex index;
        index.SetLog([](const std::string &) {});
        result.loaded = index.LoadIndex("large-Packages", true);
        result.checked = result.loaded && index.CheckVirtualPackages();
        if (!result.checked) {
            result.error = index.LastError();
            return;
        }
        SelectionSet *set = index.GetSelectionSet();
        set->SetMode(kModeAll);
        // Ticks the one category and with it all its packages. The later call on the root clears
        // them again and must bring kb back to 0.
        set->SelectItem(set->MainRoot()->FirstChild(), result.kb, true);
        NameSet ticked;
        set->CollectSelected(ticked);
        result.selected = ticked.size();
        set->SelectItem(set->MainRoot(), result.kb, false);

        index.ClearSelection();
        DependencyMap unresolved;
        // Only the head of the chain is asked for, so the other 49,999 names have to come from
        // following dependencies.
        result.resolved = index.AddWithDependencies({"p00000"}, unresolved, true);
        result.completed = index.CompleteSelection();
        result.ordered = index.OrderSelection();
        // These are pointers to the index's records. The names are copied out because the index is
        // gone when the lambda returns.
        std::vector<PackageRecord *> list;
        index.GetLocationPackages(0, list);
        for (PackageRecord *record : list)
            result.order.push_back(record->name);
    });
    ASSERT_TRUE(result.checked) << result.error;
    EXPECT_EQ(result.selected, static_cast<size_t>(kCount));
    EXPECT_EQ(result.kb, 0u);
    EXPECT_FALSE(result.resolved);
    EXPECT_TRUE(result.completed);
    EXPECT_TRUE(result.ordered);
    ASSERT_EQ(result.order.size(), static_cast<size_t>(kCount));
    // Checks 51 places, from 0 to 49850, and then the last one. Each dependent must stand before
    // what it needs.
    for (int i = 0; i < kCount; i += 997)
        EXPECT_EQ(result.order[static_cast<size_t>(i)], Name(i));
    EXPECT_EQ(result.order.back(), Name(kCount - 1));
}

} // namespace
