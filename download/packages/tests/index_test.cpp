// Reading the Packages index: records, variants, dependencies, virtual
// packages, gzip, paths and the load's errors.
#include "packages/PackageIndex.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#if !defined(_WIN32)
#include <unistd.h>
#endif
#include <vector>

using namespace packagetest;

namespace
{

// Loads whole Packages files, from the fixtures or written on the spot, and checks the records,
// dependency edges, virtual packages, locations and error texts that result. Loading has two steps
// that the tests keep apart: LoadIndex reads the records and the tree, and CheckVirtualPackages
// then looks for plain dependencies and tree packages without a record. The fixture fixes the
// processor before any load, since the choice between variants depends on it, and gathers the log
// for tests that look for a message.
class IndexTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        UsePentiumThree();
        index.SetLog([this](const std::string &line) { log += line; });
    }

    // Stops at the step that fails, so LastError belongs to that step.
    bool Load(const std::string &name)
    {
        return index.LoadIndex(FixturePath(name), true) && index.CheckVirtualPackages();
    }

    // Loads the text from a file of this test (ctest runs tests at once in
    // one folder).
    bool LoadText(const std::string &text)
    {
        // The cases of one test overwrite this file in turn. Its name must not end in .gz, or the
        // plain text would be read as gzip and refused.
        std::string file =
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "-Packages";
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns bool.
        EXPECT_TRUE(WriteFile(file, text));
        // The check is left to the caller, as some texts load well and fail only there.
        return index.LoadIndex(file, true);
    }

    // Lists the direct dependencies of a package in the order of its edges. An unknown package
    // gives an empty list, just like one that depends on nothing.
    std::vector<std::string> Dependencies(const std::string &name)
    {
        std::vector<std::string> names;
        // The search compares by name, so a key with nothing but its name set is enough. The name
        // is borrowed from the argument, and the key does not outlive this call.
        PackageRecord key{};
        key.name = const_cast<char *>(name.c_str());
        GraphNode *node;
        if (index.Packages().FindNode(&key, &node) != 0)
            return names;
        // An edge's data is the node of the package depended on, and that node's data is its
        // record.
        for (PtrListNode *edge = node->edges.Head(); edge; edge = edge->next)
            names.push_back(
                static_cast<PackageRecord *>(static_cast<GraphNode *>(edge->data)->data)->name);
        return names;
    }

    // New for each test but shared by the cases inside one, so a load also has to replace what the
    // load before it left, after a failure too.
    PackageIndex index;
    std::string log;
};

TEST_F(IndexTest, FixtureRecordsPlainAndGzip)
{
    // Both forms must give the same records, the second load taking the place of the first.
    for (const char *file : {"Packages", "Packages.gz"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(Load(file)) << index.LastError();
        struct Case {
            const char *name, *version, *architecture, *filename;
            // The installed size is in bytes and includes an added fifth, with fractions dropped:
            // for editor 12 * 1024 = 12288, and 12288 / 5 = 2457 makes 14745.
            uint32_t size, installedSize;
            int32_t priority;
            const char *description;
        } cases[] = {
            // installed-size 0 counts as 1: 1024 + 1024 / 5; the description
            // keeps its continuation line.
            {"glibc", "2.2.4", "i386", "glibc-2.2.4.i386.rpm", 3048, 1228, kPriorityRequired,
             " GNU C library The library every program needs."},
            // Release joins the version; Size 0 is stored as 1.
            {"bash", "2.05-8", "i386", "bash-2.05-8.i386.rpm", 1, 1228800, kPriorityOptional,
             " The shell"},
            // The variant for the processor wins.
            {"editor", "3.0", "i686", "editor-3.0.i686.rpm", 5100, 14745, kPriorityOptional,
             " Editor built for i686"},
            // No exact match: the highest architecture not above i686.
            {"tool", "1.1", "i586", "tool-1.1.i586.rpm", 750, 1228, kPriorityOptional,
             " Tool for i586"},
            {"base-files", "7.2", "noarch", "base-files-7.2.noarch.rpm", 100, 1228,
             kPriorityRequired, " Base files"},
        };
        for (const Case &c : cases) {
            PackageRecord *record = nullptr;
            ASSERT_TRUE(index.FindPackage(c.name, record)) << c.name;
            EXPECT_STREQ(record->name, c.name);
            EXPECT_STREQ(record->version, c.version) << c.name;
            EXPECT_STREQ(record->architecture, c.architecture) << c.name;
            EXPECT_STREQ(record->filename, c.filename) << c.name;
            EXPECT_EQ(record->size, c.size) << c.name;
            EXPECT_EQ(record->installedSize, c.installedSize) << c.name;
            EXPECT_EQ(record->priority, c.priority) << c.name;
            EXPECT_STREQ(record->description, c.description) << c.name;
            EXPECT_EQ(record->reserved, nullptr);
            EXPECT_EQ(record->location, 0);
        }
        // Size before Filename: never completed (and its Depends on a
        // package in no record does not fail the check).
        PackageRecord *record;
        EXPECT_FALSE(index.FindPackage("sizefirst", record));
        // Still one location after the second file, so locations do not pile up over loads.
        EXPECT_EQ(index.Locations().size(), 1u);
        EXPECT_EQ(index.Locations()[0].method, kMethodLocal);
    }
}

TEST_F(IndexTest, DependenciesAndVirtualPackages)
{
    ASSERT_TRUE(Load("Packages")) << index.LastError();
    // "(>= 0.9)" is skipped; "mawk|gawk" and "gawk|mawk" are one virtual
    // package; the losing variants' Depends lines are ignored.
    struct Case {
        const char *name;
        std::vector<std::string> depends;
    } cases[] = {
        {"app", {"libtext", "VirtualPackage0"}},
        {"scripts", {"VirtualPackage0", "coreutils"}},
        {"coreutils", {"glibc", "bash"}},
        {"editor", {"libtext"}},
        {"tool", {}},
        {"glibc", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Dependencies(c.name), c.depends) << c.name;
    // The number in the name is the key here: VirtualPackage0 is entry 0. The alternatives are a
    // set, which is why the two spellings meet in one entry.
    ASSERT_EQ(index.VirtualPackages().size(), 1u);
    EXPECT_EQ(index.VirtualPackages().at(0), (NameSet{"gawk", "mawk"}));
    PackageRecord *record;
    ASSERT_TRUE(index.FindPackage("VirtualPackage0", record));
    EXPECT_STREQ(record->version, "1");
    EXPECT_STREQ(record->filename, "unknown");
    // The description keeps the spelling met first, while the set above is sorted.
    EXPECT_STREQ(record->description, "mawk|gawk");
    // Stays 0, unlike the Size 0 of a real record, which is stored as 1.
    EXPECT_EQ(record->size, 0u);
    EXPECT_EQ(record->priority, kPriorityOptional);
    // Only parts of the log are looked for, so the rest of its lines may vary.
    EXPECT_NE(log.find("file='"), std::string::npos);
    EXPECT_NE(log.find(": Virtual packages OK\n"), std::string::npos);
    EXPECT_NE(log.find("Sets: 1\n"), std::string::npos);
}

TEST_F(IndexTest, BadIndexes)
{
    // Names a and b, so a text that lacks a record for either fails the check even when it loads.
    const std::string tree = Categories("a, b");
    // Alternatives are settled during the load: "x|y" fails there when neither exists, naming the
    // last one, while a plain name such as ghost fails only in the check. The installed size limit
    // lies between two neighbours: 3495253 * 1024 = 3579139072 plus a fifth, 715827814, is
    // 4294966886 and fits in 32 bits; 3495254 gives 4294968115 and does not, though it would
    // without the fifth.
    struct Case {
        const char *what;
        std::string text;
        bool loads;  // LoadIndex
        bool checks; // CheckVirtualPackages after it
        // Compared only when the check is expected to fail; cases that do not load have checks
        // false as well.
        const char *error;
    } cases[] = {
        {"blanks around the bar make it a token", Record("a", "b | c") + Record("b") + tree, false,
         false, "Packages index file is damaged.\nBroken dependence on "},
        {"no alternative exists", Record("a", "x|y") + Record("b") + tree, false, false,
         "Packages index file is damaged.\nBroken dependence on y"},
        {"one alternative is enough", Record("a", "x|b") + Record("b") + tree, true, true, ""},
        {"a name in no record", Record("a", "ghost") + Record("b") + tree, true, false,
         "Packages index file is damaged.\nPackage a has broken dependence on ghost"},
        {"spelt like a virtual package", Record("a", "VirtualPackage7") + Record("b") + tree, true,
         false,
         "Packages index file is damaged.\nPackage a has broken dependence on VirtualPackage7"},
        {"size beyond 32 bits",
         "Package: a\nVersion: 1\nPriority: x\nFilename: a\nSize: 4294967296\n" + tree, false,
         false, "Packages index file is damaged.\nInvalid size of package a"},
        {"installed size beyond 32 bits after the fifth",
         "Package: a\nVersion: 1\nPriority: x\nFilename: a\nSize: 1\nDescription: d\n"
         "installed-size: 3495254\n\n" +
             tree,
         false, false, "Packages index file is damaged.\nInvalid size of package a"},
        {"largest installed size",
         Record("b") +
             "Package: a\nVersion: 1\nPriority: x\nFilename: a\nSize: "
             "4294967295\nDescription: d\ninstalled-size: 3495253\n\n" +
             tree,
         true, true, ""},
        {"package in the tree without a record", Record("a") + tree, true, false,
         "Failed to find package b"},
        {"no tree", Record("a") + Record("b"), false, false,
         "Categories description is invalid or absent"},
        {"the last line has no line feed",
         Record("a") + Record("b") + tree.substr(0, tree.size() - 1), false, false,
         "Categories description is invalid or absent"},
        {"duplicated virtual name",
         Record("a", "a|b") + Record("VirtualPackage0") + Record("b") + tree, false, false,
         "Packages index file is damaged.\nDuplicated package VirtualPackage0 in "
         "packages index file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool loaded = LoadText(c.text);
        EXPECT_EQ(loaded, c.loads) << index.LastError();
        // The check has a meaning only on a loaded index, and skipping it keeps the load's own
        // error for the comparison below.
        if (loaded) {
            EXPECT_EQ(index.CheckVirtualPackages(), c.checks) << index.LastError();
        }
        if (!c.checks) {
            EXPECT_EQ(index.LastError(), c.error);
        }
    }
}

TEST_F(IndexTest, AbsentAlternativesAreDropped)
{
    // One existing alternative lets the load succeed; zz, which has no record, leaves the virtual
    // package and is named in the log.
    ASSERT_TRUE(LoadText(Record("a", "b|zz") + Record("b") + Categories("a, b")));
    ASSERT_TRUE(index.CheckVirtualPackages()) << index.LastError();
    EXPECT_NE(log.find(": removing absent package zz\n"), std::string::npos);
    EXPECT_EQ(index.VirtualPackages().at(0), NameSet{"b"});
}

TEST_F(IndexTest, Variants)
{
    // A later variant replaces the one held only when it fits the processor better. For i686, i586
    // beats i386, and i786 after it is too high. The first one offered is held even when it is too
    // high: i786 followed by i386 stays i786, and for type 386 whichever of i486 and i586 comes
    // first wins.
    struct Case {
        SystemValues cpu;
        std::vector<const char *> offered;
        const char *winner;
    } cases[] = {
        {{true, 2, 0, 0, 6, 1}, {"i386", "i686", "i586"}, "i686"},
        {{true, 2, 0, 0, 6, 1}, {"i686", "i386"}, "i686"},
        {{true, 2, 0, 0, 6, 1}, {"i386", "i586", "i786"}, "i586"},
        {{true, 2, 0, 0, 6, 1}, {"i786", "i386"}, "i786"},
        {{true, 1, 0, 586, 0, 1}, {"i686", "i586", "i386"}, "i586"},
        {{true, 1, 0, 386, 0, 1}, {"i586", "i486"}, "i586"},
        {{true, 1, 0, 386, 0, 1}, {"i486", "i586"}, "i486"},
    };
    for (const Case &c : cases) {
        // Replaces the processor from SetUp. It must come before the load, because the variants
        // are chosen while the records are read.
        OverrideSystemValues(&c.cpu);
        std::string text;
        // Each variant depends on a package named after its own architecture, so the edges tell
        // whose Depends line was kept.
        for (const char *arch : c.offered)
            text += "Package: a\nVersion: 1\nPriority: x\nArchitecture: " + std::string(arch) +
                    "\nFilename: a-" + arch + "\nSize: 1\nDescription: " + arch +
                    "\ninstalled-size: 1\nDepends: only-" + arch + "\n\n";
        // Gives each of those dependencies a record to point to, whichever variant wins.
        for (const char *arch : c.offered)
            text += Record(std::string("only-") + arch);
        text += Record("b") + Categories("a, b");
        ASSERT_TRUE(LoadText(text)) << index.LastError();
        PackageRecord *record;
        ASSERT_TRUE(index.FindPackage("a", record));
        EXPECT_STREQ(record->architecture, c.winner);
        // Exactly one edge: the losing variants' dependencies must not be mixed into the winner's.
        EXPECT_EQ(Dependencies("a"), std::vector<std::string>{std::string("only-") + c.winner});
    }
}

TEST_F(IndexTest, GzipFailures)
{
    std::string gz = ReadFile(FixturePath("Packages.gz"));
    // Makes sure that the cuts below leave real data and that size minus 4 cannot wrap around.
    ASSERT_GT(gz.size(), 100u);
    // A gzip file ends with a checksum and a length of 4 bytes each. Cutting 4 bytes leaves all
    // the compressed data in place and removes only the length, and that must fail too. The name
    // decides how a file is read, so plain text called .gz is an error, not a fallback.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"truncated", gz.substr(0, gz.size() / 2)},
        {"without its trailer", gz.substr(0, gz.size() - 4)},
        {"not gzip", ReadFile(FixturePath("Packages"))},
        {"empty file", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFile("broken.gz", c.bytes));
        EXPECT_FALSE(index.LoadIndex("broken.gz", true));
        EXPECT_EQ(index.LastError(), "Error reading gz file broken.gz");
    }
    // A file that cannot be opened has its own message, apart from one that cannot be unpacked.
    EXPECT_FALSE(index.LoadIndex("no-such-file", true));
    EXPECT_EQ(index.LastError(), "Error opening file no-such-file");
}

TEST_F(IndexTest, LongLinesAndLocations)
{
    // A description line longer than any read buffer is one line.
    std::string longText(70000, 'x');
    std::string text =
        "Package: a\nVersion: 1\nPriority: x\nFilename: a\nSize: 1\nDescription: " + longText +
        "\ninstalled-size: 1\n\n" + Record("b") + Categories("a, b");
    ASSERT_TRUE(WriteFile("long-Packages", text));

    // file:/ takes the host and path from the name; the file is read from
    // the "/" on.
    std::string cwd;
#if defined(_WIN32)
    char buffer[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, buffer);
    cwd = buffer;
    // The names built below use forward slashes, as index names do.
    for (char &c : cwd)
        if (c == '\\')
            c = '/';
    // Wine shows the Linux root as Z:; file:/ names are read from the "/".
    if (cwd.size() > 2 && cwd[1] == ':')
        cwd = cwd.substr(2);
#else
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    cwd = buffer;
#endif
    // Loaded by its bare name first, so a failure further down is due to the prefix and not to the
    // text.
    ASSERT_TRUE(index.LoadIndex("long-Packages", true)) << index.LastError();
    PackageRecord *record;
    ASSERT_TRUE(index.FindPackage("a", record));
    // One more than the 70000 characters, for the blank after the colon, which descriptions keep.
    EXPECT_EQ(std::strlen(record->description), longText.size() + 1);

    // The name below is "file:" directly followed by the folder, so it has the form file:/ only if
    // the folder starts with a slash.
    ASSERT_EQ(cwd[0], '/');
    ASSERT_TRUE(index.LoadIndex("file:" + cwd + "/long-Packages", true)) << index.LastError();
    ASSERT_EQ(index.Locations().size(), 1u);
    EXPECT_EQ(index.Locations()[0].method, kMethodFile);
    // For the folder /home/t the name is file:/home/t/long-Packages, the host is "home/t" and the
    // path "/home/t".
    EXPECT_EQ(index.Locations()[0].host, cwd.substr(1));
    EXPECT_EQ(index.Locations()[0].path, cwd);

    // cdrom:/ reads from the CD mount folder (empty here: the working
    // folder) + the path after the host.
    ASSERT_TRUE(WriteFile("cd-Packages", text));
    ASSERT_TRUE(index.LoadIndex("cdrom:/Merovia/cd-Packages", true)) << index.LastError();
    EXPECT_EQ(index.Locations()[0].method, kMethodCdrom);
    EXPECT_EQ(index.Locations()[0].host, "Merovia");
    EXPECT_EQ(index.Locations()[0].path, "");
    // The file exists in the working folder but not under base. The name in the error shows what
    // was opened: the part after the host, without the host itself.
    EXPECT_FALSE(index.LoadIndex("cdrom:/Merovia/base/cd-Packages", true));
    EXPECT_EQ(index.LastError(), "Error opening file base/cd-Packages");
}

} // namespace
