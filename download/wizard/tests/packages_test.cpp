// Page 249 of VantorDownload.exe under Wine: the package index fetched from
// nginx mirrors on loopback, its tree with check boxes, the search, the
// dependency check with its dialogs and the lists Next writes.  Each case
// takes the loopback addresses 127.51.<90 + case>.x.
#include "gui_driver.h"
#include "loopback_peers.h"
#include "sheet_driver.h"
#include "texts.h"
#include "wizard_sheet.h"

#include <shlobj.h>

#include "engine/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace guitest;
using namespace wizardtest;

namespace
{

// Control ids as the program under test numbers them; the tests find its controls by these numbers
// from another process. Most are looked up on the current page. kBackButton belongs to the sheet
// itself, kResolve, kContinue and kDependencyList to the dependency dialog, and the two kSplit ids
// to the dialog that follows Continue.
enum {
    kCustom = 225,
    kDirectory = 203,
    kNoProxy = 213,
    kPackagesChoice = 287,
    kChoice = 309,
    kTree = 275,
    kSearch = 311,
    kFind = 298,
    kCheck = 312,
    kRequiredKb = 277,
    kAvailableKb = 278,
    kDescription = 280,
    kError = 243,
    kResolve = 283,
    kContinue = 284,
    kDependencyList = 281,
    kSplitInstallCount = 302,
    kSplitDownloadCount = 303,
    kBackButton = 0x3023,
};

// The download directory of the tests here except NewUserEndToEnd. It has no trailing backslash,
// as its users append one with the file name.
const char kDir[] = "E:\\pk";

std::string md5Of(const std::string &bytes)
{
    std::string md5;
    Md5OfMemory(bytes.data(), bytes.size(), md5);
    return md5;
}

// The size is in bytes while the tree shows KB: glibc's 3072000 appears as 3000 KB. An empty
// depends means that the entry gets no Depends line.
struct Package {
    const char *name, *priority;
    unsigned size;
    const char *depends;
};
// Eight packages, 3930 KB in all; glibc and base-files are required.
const Package kPackages[] = {
    {"glibc", "required", 3072000, ""},    {"bash", "optional", 512000, "glibc"},
    {"base-files", "required", 10240, ""}, {"editor", "optional", 204800, "libtext"},
    {"grep-tool", "optional", 102400, ""}, {"libtext", "optional", 40960, "libfoo"},
    {"libfoo", "optional", 20480, ""},     {"app", "optional", 61440, "libtext"},
};
// The sum of the table above in KB: 3000 + 500 + 10 + 200 + 100 + 40 + 20 + 60. It has to be
// changed by hand together with a size.
constexpr unsigned kAllKb = 3930;

// Tools stands before Libraries here, and Editors before the packages of Tools, so that the sorted
// tree differs from the order of the index. Custom is the full tree and View the short one that
// the combo box switches to.
const char kCategories[] = "Category: Custom\n{\n"
                           "Category: Base\n{\nPackages: glibc, bash, base-files\n"
                           "Description: Base system\n}\n"
                           "Category: Tools\n{\n"
                           "Category: Editors\n{\nPackages: editor\n"
                           "Description: Editors\n}\n"
                           "Packages: grep-tool, app\n"
                           "Description: Tools\n}\n"
                           "Category: Libraries\n{\nPackages: libtext, libfoo\n"
                           "Description: Shared libraries\n}\n"
                           "Description: All packages\n}\n\n"
                           "Category: View\n{\n"
                           "Category: Recommended\n{\nSelected\nPackages: glibc, bash, editor\n"
                           "Description: Recommended packages\n}\n"
                           "Description: Recommended view\n}\n";

// A name given for bash replaces its Filename line alone; DamagedIndexesLeaveBackOnly uses this to
// plant bad file names. With the empty default bash gets bash-1.0.i386.rpm like the others.
std::string indexText(const std::string &filename_of_bash = "")
{
    std::string text;
    for (const Package &p : kPackages) {
        const std::string file = std::string(p.name) == "bash" && !filename_of_bash.empty()
                                     ? filename_of_bash
                                     : std::string(p.name) + "-1.0.i386.rpm";
        text += std::string("Package: ") + p.name + "\nVersion: 1.0\nPriority: " + p.priority +
                "\nArchitecture: i386\nFilename: " + file + "\nSize: " + std::to_string(p.size) +
                "\nDescription: The " + p.name + " package\ninstalled-size: 10\n";
        // A Depends line belongs to the entry, so it must come before the blank line that ends the
        // entry.
        if (*p.depends)
            text += std::string("Depends: ") + p.depends + "\n";
        text += "\n";
    }
    return text + kCategories;
}

// libtext depends on one of two packages the index lacks.
std::string withVirtualOfNothing()
{
    std::string text = indexText();
    const std::string depends = "Depends: libfoo\n";
    // Only libtext has this Depends line, so replacing the first match changes that package and
    // leaves the rest of the index as it was.
    return text.replace(text.find(depends), depends.size(), "Depends: nosuch1|nosuch2\n");
}

std::string fixtureIndex()
{
    return Gzipped(indexText());
}

using Nodes = std::vector<Window::TreeNode>;

// Returns a pointer into nodes, so the caller must keep the vector alive while using it. The
// blanks tell the levels apart: "  editor" finds the item in the Recommended view, "    editor"
// the one under Tools and Editors. Case counts, and the first match wins.
const Window::TreeNode *node(const Nodes &nodes, const std::string &prefix)
{
    // The prefix of the item's text indented by two blanks a level.
    for (const Window::TreeNode &n : nodes)
        if ((std::string(n.depth * 2, ' ') + n.text).compare(0, prefix.size(), prefix) == 0)
            return &n;
    return nullptr;
}

// The setup program's CD image dialog.
BOOL CALLBACK findSetup(HWND w, LPARAM out)
{
    char title[64] = {};
    GetWindowTextA(w, title, sizeof title);
    // The title alone could belong to some other window, so the dialog must also be visible and
    // own control 1012. A title cut at 63 characters cannot equal "Setup".
    if (IsWindowVisible(w) && std::string(title) == "Setup" && GetDlgItem(w, 1012)) {
        *reinterpret_cast<HWND *>(out) = w;
        // FALSE ends EnumWindows at the first match; without a match the caller's handle keeps the
        // null it was set to.
        return FALSE;
    }
    return TRUE;
}

} // namespace

// A test calls serveMirrors, then Start, then ToPackagesPage, then LoadedTree. serveMirrors leaves
// the configuration address in configUrl_ for Start, and checksums_ has to be set before it. Each
// test gets a fixture of its own, but a test that loops over cases must stop the servers, kill the
// program and empty kDir itself.
class Packages : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(InCase()) << "runs in a case prefix of its own (wine-case)";
        exe_ = "E:\\Vantor\\VantorDownload.exe";
        ASSERT_TRUE(MakeDirs("E:\\Vantor") && CopyTo(BuildPath(VANTOR_EXE), exe_));
        ASSERT_TRUE(MakeDirs(kDir));
    }

    // The configuration server and two mirrors of case n; the index (and
    // the files named in `files`) on every mirror.
    void serveMirrors(int n, const std::string &index,
                      const std::vector<std::pair<std::string, std::string>> &files = {},
                      const std::vector<std::string> &mirror_peers = {})
    {
        // Case 1 gives 127.51.91., with the configuration server at .2 and the mirrors at .3 and
        // .4. Numbers of their own keep the cases from meeting at one address.
        const std::string net = "127.51." + std::to_string(90 + n) + ".";
        std::string config = "[Locations]\nCount=2\n";
        for (int m = 0; m < 2; ++m)
            config += "URL" + std::to_string(m) + "=http://" + net + std::to_string(3 + m) +
                      "/pub\nDescription" + std::to_string(m) + "=Mirror\n";
        config += "[Snapshots]\nCount=1\nSnapshot0=/i386/rc2\nDescription0=RC 2\n";
        ASSERT_TRUE(peers_.Serve("/install/vantor/vdConfig", config));
        std::string sums;
        // An empty index means mirrors without Packages.gz; it is then left out of md5sums too.
        if (!index.empty()) {
            ASSERT_TRUE(peers_.Serve("/pub/i386/rc2/RPMS/Packages.gz", index));
            // The checksum is that of the bytes as served, damaged or not. A broken index thus
            // agrees with md5sums, and the failure comes from unpacking or loading it.
            sums += md5Of(index) + "  Packages.gz\n";
        }
        for (const auto &file : files) {
            ASSERT_TRUE(peers_.Serve("/pub/i386/rc2/RPMS/" + file.first, file.second));
            sums += md5Of(file.second) + "  " + file.first + "\n";
        }
        // Without md5sums on the mirrors the engine puts a question to the user, which
        // QuestionAnsweredNoReturnsToTheLocations waits for.
        if (checksums_) {
            ASSERT_TRUE(peers_.Serve("/pub/i386/rc2/RPMS/md5sums", sums));
        }
        std::string nginx = "nginx:" + net + "2";
        std::vector<std::string> peers;
        if (!mirror_peers.empty()) {
            peers = mirror_peers;
        } else {
            for (int m = 0; m < 2; ++m)
                nginx += "," + net + std::to_string(3 + m);
        }
        peers.insert(peers.begin(), nginx);
        // Start returns an empty string once the servers are up; any other text is the reason and
        // appears in the failure message.
        ASSERT_EQ(peers_.Start(peers), "");
        configUrl_ = net + "2/install/vantor";
    }

    // Returns the sheet's window, which the caller must check before use. EXPECT stands here
    // because the ASSERT macros work only in functions that return void.
    Window Start(const std::map<std::string, std::string> &env = {})
    {
        std::map<std::string, std::string> all = env;
        // Set after the copy, so that the address from serveMirrors wins over an entry of the same
        // name in env.
        all["VANTOR_CONFIG_URL"] = configUrl_;
        EXPECT_TRUE(program_.StartRaw(exe_, "", "E:\\Vantor", all));
        return WaitForSheet(program_.Pid());
    }

    // On return the page is open, but its index may still be on the way; callers wait in
    // LoadedTree or for the error text.
    bool ToPackagesPage(const Window &sheet) { return CustomRoadToPackages(sheet, kDir); }

    // The tree once it shows (Next enabled).
    Nodes LoadedTree(const Window &sheet)
    {
        // The wait ends on the tree or on an error text, so that a failed index is reported at
        // once and not after the whole limit. The second look at the tree then tells which of the
        // two came.
        if (!eventually(
                [&] {
                    return Page(sheet).Item(kTree).Visible() ||
                           !Page(sheet).Item(kError).Text().empty();
                },
                60000) ||
            !Page(sheet).Item(kTree).Visible()) {
            ADD_FAILURE() << "no tree: " << Page(sheet).Item(kError).Text();
            // The files in the directory and the beginning of the index show in the test's output
            // how far the download got.
            for (const std::string &f : ListDir(kDir))
                std::printf("file %s %llu\n", f.c_str(), FileSize(std::string(kDir) + "\\" + f));
            std::printf("%s\n", ReadFile(std::string(kDir) + "\\Packages").substr(0, 200).c_str());
            // ADD_FAILURE does not stop the test, so callers compare the size of the result before
            // they go on.
            return {};
        }
        return Page(sheet).Item(kTree).TreeNodes();
    }

    // The tree's items, the check state of one and a click on its box.
    static Nodes Tree(const Window &sheet) { return Page(sheet).Item(kTree).TreeNodes(); }
    // The states the tests meet are 1 for off, 2 for on, 3 for a required package that is on and 4
    // for a category with some of its items on. A missing item gives -1, which no test expects.
    static int StateOf(const Window &sheet, const std::string &prefix)
    {
        // The vector needs a name of its own: n points into it, and a temporary would be gone
        // before n is read.
        const Nodes nodes = Tree(sheet);
        const Window::TreeNode *n = node(nodes, prefix);
        return n ? n->state : -1;
    }
    // Clicks (or presses space on) the item and waits for its state.
    static bool Toggle(const Window &sheet, const std::string &prefix, int expected,
                       bool space = false)
    {
        // The handle is read afresh for each click, since a change of view can fill the tree with
        // new items.
        const Nodes nodes = Tree(sheet);
        const Window::TreeNode *n = node(nodes, prefix);
        if (!n)
            return false;
        Window tree = Page(sheet).Item(kTree);
        if (space) {
            // The space key acts on the selected item, so the selection has to come first.
            tree.TreeSelect(n->handle);
            tree.PostKey(VK_SPACE);
        } else {
            tree.TreeClickStateIcon(n->handle);
        }
        // The program handles the input in its own process and time, hence a wait and not a single
        // look. A state that was already there before the click would also end the wait, so
        // callers ask for a state that differs.
        return eventually([&] { return StateOf(sheet, prefix) == expected; });
    }
    // The text of the field in KB. It is the size of the selection plus 102400, but a plain 0 when
    // nothing is selected.
    static std::string Required(const Window &sheet)
    {
        return Page(sheet).Item(kRequiredKb).Text();
    }

    bool checksums_ = true;
    std::string exe_;
    // An address outside the range of the cases, 90 and up; serveMirrors replaces it once its
    // servers run.
    std::string configUrl_ = "127.51.89.9/install/vantor";
    // The test's name goes into the folder's name, for example peers_TreeFromTheIndex, so two
    // tests do not share a folder. gtest has set the current test before it constructs the
    // fixture.
    LoopbackPeers peers_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    // Declared after peers_ and therefore destroyed before it: the servers and their folder
    // outlast this object.
    Program program_;
};

TEST_F(Packages, TreeFromTheIndex)
{
    serveMirrors(0, fixtureIndex());
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ToPackagesPage(sheet));
    const Nodes nodes = LoadedTree(sheet);
    // Without Files.lst every package starts checked; required ones show
    // state 3 and item image 2; categories sorted, packages with their KB.
    std::vector<std::string> shown;
    // Folds level, text, state and image into one string, so that a single comparison covers the
    // whole tree and prints readably. bash becomes "  bash  (500 KB) 2/3".
    for (const Window::TreeNode &n : nodes)
        shown.push_back(std::string(n.depth * 2, ' ') + n.text + " " + std::to_string(n.state) +
                        "/" + std::to_string(n.image));
    // Sorting ignores case and mixes packages with categories: app, Editors, grep-tool. By
    // character codes Editors would come first.
    const std::vector<std::string> expected = {"Base 2/0",
                                               "  base-files  (10 KB) 3/2",
                                               "  bash  (500 KB) 2/3",
                                               "  glibc  (3000 KB) 3/2",
                                               "Libraries 2/0",
                                               "  libfoo  (20 KB) 2/3",
                                               "  libtext  (40 KB) 2/3",
                                               "Tools 2/0",
                                               "  app  (60 KB) 2/3",
                                               "  Editors 2/0",
                                               "    editor  (200 KB) 2/3",
                                               "  grep-tool  (100 KB) 2/3"};
    EXPECT_EQ(shown, expected);
    Window page = Page(sheet);
    // 3930 + 102400 = 106330.
    EXPECT_EQ(Required(sheet), std::to_string(kAllKb + 102400));
    EXPECT_NE(page.Item(kAvailableKb).Text(), "");
    EXPECT_TRUE(sheet.Item(kNextButton).Enabled());

    // The description of a package and of a category.
    Window tree = page.Item(kTree);
    tree.TreeSelect(node(nodes, "  glibc")->handle);
    EXPECT_TRUE(eventually([&] {
        return page.Item(kDescription).Text() == "Version: 1.0\r\n\r\n The glibc package";
    })) << page.Item(kDescription).Text();
    tree.TreeSelect(node(nodes, "Libraries")->handle);
    EXPECT_TRUE(eventually([&] { return page.Item(kDescription).Text() == "Shared libraries"; }));

    // Clicks and the space key on packages and categories in each state.
    ASSERT_TRUE(Toggle(sheet, "  Editors", 1));
    EXPECT_EQ(StateOf(sheet, "    editor"), 1);
    // app and grep-tool are still on under Tools, so it shows the mixed state 4 and not 1.
    EXPECT_EQ(StateOf(sheet, "Tools"), 4);
    EXPECT_EQ(Required(sheet), std::to_string(kAllKb - 200 + 102400));
    ASSERT_TRUE(Toggle(sheet, "Tools", 1)); // partly checked: all off
    EXPECT_EQ(StateOf(sheet, "  Editors"), 1);
    EXPECT_EQ(StateOf(sheet, "  app"), 1);
    // Tools holds editor with 200 KB, grep-tool with 100 and app with 60, together 360, which
    // leaves 3570 of the 3930.
    EXPECT_EQ(Required(sheet), std::to_string(kAllKb - 360 + 102400));
    // From off, the category turns everything below it on, through the nested Editors down to its
    // package.
    ASSERT_TRUE(Toggle(sheet, "Tools", 2, true));
    EXPECT_EQ(StateOf(sheet, "  Editors"), 2);
    EXPECT_EQ(StateOf(sheet, "    editor"), 2);
    ASSERT_TRUE(Toggle(sheet, "  glibc", 1)); // required: off too
    EXPECT_EQ(StateOf(sheet, "Base"), 4);
    // Back on, a required package returns to state 3, not to the 2 of an optional one.
    ASSERT_TRUE(Toggle(sheet, "  glibc", 3, true));
    EXPECT_EQ(StateOf(sheet, "Base"), 2);
    // Off by the space key and on by a click, the reverse of glibc above, so both inputs are tried
    // in both directions.
    ASSERT_TRUE(Toggle(sheet, "  libfoo", 1, true));
    EXPECT_EQ(StateOf(sheet, "Libraries"), 4);
    ASSERT_TRUE(Toggle(sheet, "  libfoo", 2));
    EXPECT_EQ(StateOf(sheet, "Libraries"), 2);
    EXPECT_EQ(Required(sheet), std::to_string(kAllKb + 102400));
    // Nothing selected: 0.
    for (const char *category : {"Base", "Libraries", "Tools"})
        ASSERT_TRUE(Toggle(sheet, category, 1)) << category;
    // The 102400 KB on top disappears as well when there is nothing to download.
    EXPECT_EQ(Required(sheet), "0");
    ASSERT_TRUE(Toggle(sheet, "Base", 2));
    EXPECT_EQ(StateOf(sheet, "  glibc"), 3);
    EXPECT_EQ(StateOf(sheet, "  bash"), 2);
    // Base alone: 3000 + 500 + 10 = 3510 KB, plus 102400.
    EXPECT_EQ(Required(sheet), std::to_string(3510 + 102400));

    // "Recommended packages" shows the view from the selection, and back.
    page.Item(kChoice).SelectCombo(0);
    EXPECT_TRUE(eventually([&] {
        const Nodes view = Tree(sheet);
        return view.size() == 4 && view[0].text == "Recommended" && view[0].state == 4;
    }));
    EXPECT_EQ(StateOf(sheet, "  editor"), 1); // in the view
    EXPECT_EQ(StateOf(sheet, "  glibc"), 3);
    page.Item(kChoice).SelectCombo(1);
    EXPECT_TRUE(eventually([&] { return Tree(sheet).size() == expected.size(); }));
    // The selection outlives the change of view: Libraries is still off and bash still on.
    EXPECT_EQ(StateOf(sheet, "Libraries"), 1);
    EXPECT_EQ(StateOf(sheet, "  bash"), 2);

    // Enter in the search box searches and stays; the same text walks every
    // hit and starts over.
    EXPECT_FALSE(page.Item(kFind).Enabled());
    SetWindowTextA(page.Item(kSearch).Handle(), "LIB");
    EXPECT_TRUE(eventually([&] { return page.Item(kFind).Enabled(); }));
    // Tells the page that the search box has the focus. From then on Next searches and does not
    // leave the page, which the loop below relies on.
    page.PostCommand(kSearch, EN_SETFOCUS);
    // Reads the tree anew at each call. The last return builds a std::string because both returns
    // of a lambda must have the same type.
    auto selected = [&] {
        for (const Window::TreeNode &n : Tree(sheet))
            if (n.selected)
                return n.text;
        return std::string();
    };
    // The names' index holds the categories too.
    for (const char *hit : {"Libraries", "glibc", "libfoo", "libtext", "Libraries"}) {
        Next(sheet);
        // The item's text carries the size after the name, so only the beginning is compared.
        EXPECT_TRUE(eventually([&] { return selected().compare(0, strlen(hit), hit) == 0; }))
            << hit << ": " << selected();
        EXPECT_EQ(SheetPageId(sheet.Handle()), 249);
    }
    // A text longer than the search takes finds nothing and keeps the page.
    SetWindowTextA(page.Item(kSearch).Handle(), std::string(1100, 'x').c_str());
    page.Item(kFind).Click();
    // The last hit of the loop is still selected: the failed search has not moved the selection.
    EXPECT_EQ(selected(), "Libraries");
    EXPECT_EQ(SheetPageId(sheet.Handle()), 249);
}

TEST_F(Packages, NextChecksTheSelection)
{
    serveMirrors(1, fixtureIndex());
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ToPackagesPage(sheet));
    ASSERT_FALSE(LoadedTree(sheet).empty());
    Window page = Page(sheet);
    const std::string dir = kDir;

    // Nothing selected.
    for (const char *category : {"Base", "Libraries", "Tools"})
        ASSERT_TRUE(Toggle(sheet, category, 1)) << category;
    // The click is posted because its handler stays in the message box until that is answered; a
    // click that waited for the handler would block the test.
    page.Item(kCheck).PostClick();
    MessageBoxWindow none = WaitForMessageBox(program_.Pid());
    EXPECT_EQ(none.caption, "VantorDownload");
    EXPECT_EQ(none.text, "No selected packages");
    none.Press(IDOK);

    // libfoo left out: libtext misses it, and editor and app miss libtext
    // once libtext goes.  Continue lists all three as download only.
    for (const char *category : {"Base", "Libraries", "Tools"})
        ASSERT_TRUE(Toggle(sheet, category, 2)) << category;
    // Everything else is on, so the one gap is the dependency of libtext on libfoo.
    ASSERT_TRUE(Toggle(sheet, "  libfoo", 1));
    page.Item(kCheck).PostClick();
    Window dependencies = WaitForDialog(program_.Pid(), {kResolve, kContinue});
    ASSERT_TRUE(dependencies);
    // The missing package stands below the one that needs it, indented by a tab. editor and app
    // are not listed, as their own dependency libtext is still selected.
    EXPECT_EQ(dependencies.Item(kDependencyList).Text(), "libtext\r\n\tlibfoo\r\n");
    dependencies.Item(kContinue).PostClick();
    Window split = WaitForDialog(program_.Pid(), {kSplitInstallCount, kSplitDownloadCount});
    ASSERT_TRUE(split);
    // glibc, bash, base-files and grep-tool have what they need and make the 4. The 3 are libtext
    // and the two packages that depend on it; libfoo was not selected and counts in neither.
    EXPECT_EQ(split.Item(kSplitInstallCount).Text(), "Packages to install automatically (4):");
    EXPECT_EQ(split.Item(kSplitDownloadCount).Text(), "Packages to download only (3):");
    split.Item(IDOK).PostClick();
    EXPECT_TRUE(eventually([&] { return Exists(dir + "\\Files.lst"); }));
    EXPECT_EQ(ReadFile(dir + "\\.unresolved"),
              "libtext-1.0.i386.rpm\napp-1.0.i386.rpm\neditor-1.0.i386.rpm\n");
    std::string files = ReadFile(dir + "\\Files.lst");
    for (const char *name :
         {"glibc", "bash", "base-files", "grep-tool", "libtext", "app", "editor"})
        EXPECT_NE(files.find(std::string(name) + "-1.0.i386.rpm\n"), std::string::npos) << name;
    // Seven lines with the seven names found above leave no room for libfoo or for a name written
    // twice.
    EXPECT_EQ(std::count(files.begin(), files.end(), '\n'), 7);
    // The download-only packages come last.
    const std::string download_only =
        "libtext-1.0.i386.rpm\napp-1.0.i386.rpm\neditor-1.0.i386.rpm\n";
    // Without this the subtraction in the next line could wrap around, as sizes are unsigned.
    ASSERT_GT(files.size(), download_only.size());
    EXPECT_EQ(files.substr(files.size() - download_only.size()), download_only);
    // The tree shows what Files.lst holds.
    EXPECT_EQ(StateOf(sheet, "  libfoo"), 1);
    // A package listed for download only still shows as selected.
    EXPECT_EQ(StateOf(sheet, "  libtext"), 2);
    EXPECT_EQ(StateOf(sheet, "Libraries"), 4);

    // Resolve adds libfoo and deletes .unresolved.
    page.Item(kCheck).PostClick();
    dependencies = WaitForDialog(program_.Pid(), {kResolve, kContinue});
    ASSERT_TRUE(dependencies);
    dependencies.Item(kResolve).PostClick();
    EXPECT_TRUE(eventually([&] { return !Exists(dir + "\\.unresolved"); }));
    // The file is read again at each try, since the program may still be writing it. The 8 lines
    // are the 7 from before and libfoo; files keeps the last text read for the checks that follow.
    EXPECT_TRUE(eventually([&] {
        files = ReadFile(dir + "\\Files.lst");
        return std::count(files.begin(), files.end(), '\n') == 8;
    })) << files;
    EXPECT_NE(files.find("libfoo-1.0.i386.rpm\n"), std::string::npos);
    EXPECT_TRUE(eventually([&] { return StateOf(sheet, "  libfoo") == 2; }));
    EXPECT_TRUE(NoMessageBox(program_.Pid()));

    // Next with a consistent selection goes on to the download.
    Next(sheet);
    EXPECT_TRUE(On(sheet, 107));
}

TEST_F(Packages, SizesBeyondTheFreeSpace)
{
    // 256 packages of nearly 4 GiB each: a terabyte.
    std::string text;
    std::string names;
    // A single size just fits into 32 bits, so a sum kept in 32 bits would overflow from the
    // second package on.
    for (int i = 0; i < 256; ++i) {
        const std::string name = "big" + std::to_string(i);
        text += "Package: " + name +
                "\nVersion: 1\nPriority: optional\nArchitecture: i386\nFilename: " + name +
                ".rpm\nSize: 4294967295\nDescription: Big\ninstalled-size: 1\n\n";
        names += (i ? ", " : "") + name;
    }
    text += "Category: Custom\n{\nCategory: Big\n{\nPackages: " + names +
            "\nDescription: Big\n}\nDescription: Custom\n}\n\n"
            "Category: View\n{\nCategory: Recommended\n{\nPackages: big0\n"
            "Description: Recommended\n}\nDescription: View\n}\n";
    serveMirrors(2, Gzipped(text));
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ToPackagesPage(sheet));
    const Nodes nodes = LoadedTree(sheet);
    // The 256 packages and their category Big.
    ASSERT_EQ(nodes.size(), 257u);
    // 4294967295 / 1024 is just below 4194304, and the tree rounds down.
    EXPECT_EQ(nodes[1].text, "big0  (4194303 KB)");
    // The suffix makes the product 64 bits wide: 1099511627520. The field must add up bytes and
    // divide once, which gives 1073741823 KB; adding the 256 rounded sizes would come out 255 KB
    // lower.
    const unsigned long long bytes = 256ull * 4294967295ull;
    EXPECT_EQ(Required(sheet), std::to_string(bytes / 1024 + 102400));
    Next(sheet);
    MessageBoxWindow space = WaitForMessageBox(program_.Pid());
    EXPECT_EQ(space.caption, "VantorDownload");
    // The message adds 94371840 bytes, which is 90 times 1048576, and not the 102400 KB of the
    // page's field. Here that gives 1048665. The case needs a drive with less free space than
    // this.
    EXPECT_EQ(space.text, "There is not enough free space on the current device. In order to "
                          "download all the required data files you will need approximately " +
                              std::to_string((bytes + 94371840ull) / 1048576) +
                              "Mb of free space.");
    space.Press(IDOK);
    EXPECT_EQ(SheetPageId(sheet.Handle()), 249);
    // The refusal comes before the selection is written, so no list stays behind.
    EXPECT_FALSE(Exists(std::string(kDir) + "\\Files.lst"));
}

TEST_F(Packages, BackWhileTheIndexDownloadStalls)
{
    serveMirrors(5, fixtureIndex(), {}, {"fault:127.51.95.3:stall", "fault:127.51.95.4:stall"});
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ToPackagesPage(sheet));
    // Back has to come in the middle of the transfer, so the test waits for a request in the log
    // of either mirror; it does not matter which one the engine asks first.
    ASSERT_TRUE(eventually([&] {
        return (peers_.File("fault_127.51.95.3.requests") +
                peers_.File("fault_127.51.95.4.requests"))
                   .find("GET ") != std::string::npos;
    }));
    EXPECT_FALSE(sheet.Item(kNextButton).Enabled());
    // The mirrors never finish the index, so Back must end the download itself to reach page 106.
    Back(sheet);
    EXPECT_TRUE(On(sheet, 106));
}

TEST_F(Packages, QuestionAnsweredNoReturnsToTheLocations)
{
    checksums_ = false; // the engine asks whether to go on without them
    serveMirrors(6, fixtureIndex());
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ToPackagesPage(sheet));
    // The question comes up in the course of the download, hence a longer limit than for the boxes
    // that answer a click.
    MessageBoxWindow question = WaitForMessageBox(program_.Pid(), 60000);
    ASSERT_TRUE(question);
    EXPECT_EQ(question.caption, "Warning !");
    question.Press(IDNO);
    // No leads to page 228 with the locations, further back than page 106, where the Back button
    // goes.
    EXPECT_TRUE(On(sheet, 228));
}

TEST_F(Packages, DamagedIndexesLeaveBackOnly)
{
    const std::string good = fixtureIndex();
    const std::string loadError = "Error initializing package manager. Please try to download "
                                  "index file from another site(s).";
    // The engine unpacks the index as part of its download: an archive it
    // cannot unpack fails the download with its own text; what it unpacks
    // the package manager must take.
    const std::string unpackError = "Error gunzip file Packages.gz! Possible cause: out of free "
                                    "space.";
    const struct {
        const char *name;
        std::string index, error;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), unpackError},
        {"not gzip", indexText(), unpackError},
        {"no categories", Gzipped(indexText().substr(0, indexText().find("Category:"))), loadError},
        {"a virtual package of nothing", Gzipped(withVirtualOfNothing()), loadError},
        {"a file name with a quote", Gzipped(indexText("RPMS/it's.rpm")), loadError},
        {"a file name with a path", Gzipped(indexText("RPMS/..\\bash.rpm")), loadError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The servers must have left their addresses before the next round starts them there
        // again, and the program must be gone before its directory is removed, since Windows does
        // not delete files that are open.
        peers_.Stop();
        program_.Kill();
        RemoveTree(kDir);
        ASSERT_TRUE(MakeDirs(kDir));
        serveMirrors(7, c.index);
        Window sheet = Start();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(ToPackagesPage(sheet));
        Window page = Page(sheet);
        // Compares the whole text, so a failure reported by the wrong stage does not pass.
        EXPECT_TRUE(eventually([&] { return page.Item(kError).Text() == c.error; }))
            << page.Item(kError).Text();
        EXPECT_FALSE(page.Item(kTree).Visible());
        EXPECT_FALSE(sheet.Item(kNextButton).Enabled());
        EXPECT_TRUE(sheet.Item(kBackButton).Enabled());
        Back(sheet);
        ASSERT_TRUE(On(sheet, 106));
    }
}

TEST_F(Packages, NoIndexOnTheMirrors)
{
    // The other file gives md5sums one line, so the checksum list exists and just does not name
    // Packages.gz.
    serveMirrors(10, "", {{"other-1.0.i386.rpm", "other"}});
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ToPackagesPage(sheet));
    Window page = Page(sheet);
    // The engine fails without an error of its own: its status shows.
    EXPECT_TRUE(eventually([&] {
        return page.Item(kError).Text() ==
               "The file Packages.gz has not been found on the specified server(s).";
    })) << page.Item(kError).Text();
    EXPECT_FALSE(page.Item(kTree).Visible());
    EXPECT_FALSE(sheet.Item(kNextButton).Enabled());
    Back(sheet);
    EXPECT_TRUE(On(sheet, 106));
}

// Adds nothing to the fixture; it gives the tests below a suite name of their own.
class Packages_ru_RU : public Packages
{
};

TEST_F(Packages_ru_RU, EnglishIndexWithoutTheRussianOne)
{
    // The mirrors have Packages.gz but no Packages.ru.gz. The checks below expect the full English
    // tree, with no error text and no message box about the absent file.
    serveMirrors(3, fixtureIndex());
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ToPackagesPage(sheet));
    EXPECT_EQ(LoadedTree(sheet).size(), 12u);
    EXPECT_EQ(Page(sheet).Item(kError).Text(), "");
    EXPECT_TRUE(NoMessageBox(program_.Pid()));
    EXPECT_EQ(ReadFile(std::string(kDir) + "\\Packages"), indexText());
}

TEST_F(Packages_ru_RU, RussianIndexMovedToPackages)
{
    // Both indexes are on the mirrors. Two items in the tree, not 12, show that the Russian one
    // was loaded.
    serveMirrors(4, fixtureIndex(), {{"Packages.ru.gz", Gzipped(OnePackageIndex())}});
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ToPackagesPage(sheet));
    const Nodes nodes = LoadedTree(sheet);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].text, "All");
    EXPECT_EQ(ReadFile(std::string(kDir) + "\\Packages"), OnePackageIndex());
    // The file was moved, not copied: its text is now in Packages and the name Packages.ru is
    // gone.
    EXPECT_FALSE(Exists(std::string(kDir) + "\\Packages.ru"));
}

TEST_F(Packages, AnotherTryAfterAFailedIndex)
{
    // An index the package manager refuses, and one the engine cannot unpack.
    const struct {
        const char *name;
        std::string index;
    } cases[] = {
        {"load", Gzipped(indexText().substr(0, indexText().find("Category:")))},
        {"download", fixtureIndex().substr(0, fixtureIndex().size() / 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        peers_.Stop();
        program_.Kill();
        RemoveTree(kDir);
        ASSERT_TRUE(MakeDirs(kDir));
        serveMirrors(8, c.index);
        Window sheet = Start();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(ToPackagesPage(sheet));
        EXPECT_TRUE(eventually([&] { return !Page(sheet).Item(kError).Text().empty(); }));
        Back(sheet);
        ASSERT_TRUE(On(sheet, 106));
        // Only the servers are restarted, now with the good index. The program keeps running, so
        // it must recover from the failed try by itself.
        peers_.Stop();
        serveMirrors(8, fixtureIndex());
        // One Next from page 106 fetches the index again, without going back to the locations.
        Next(sheet);
        ASSERT_TRUE(On(sheet, 249));
        EXPECT_EQ(LoadedTree(sheet).size(), 12u);
    }
}

// A new user's whole road: a custom download of chosen packages from three
// HTTP mirrors and an FTP mirror, to the setup program's CD image.
TEST_F(Packages, NewUserEndToEnd)
{
    const std::string dir = "E:\\fresh\\merovia";
    // The address range of case 9. The test does not call serveMirrors, because it needs four
    // mirrors and files outside the RPMS folder.
    const std::string net = "127.51.99.";
    // The packages, the required files (among them the setup program and
    // the stand-in mkisofs) and their checksums on every mirror.
    std::vector<std::string> required;
    {
        // The list comes from the program's own code, run in this process, so the test keeps no
        // copy of the names that could grow old.
        vantor::WizardSheet lists;
        lists.Settings().snapshot = "/i386/rc2";
        lists.Settings().downloadDir = CaseDir();
        lists.BuildRequiredFilesList();
        required = lists.Settings().downloadFiles;
    }
    // Deleted after lists is gone and before the program starts. The result does not matter, as
    // the key may not exist yet; the end of the test counts the values written anew.
    RegDeleteKeyA(HKEY_CURRENT_USER, vantor::kSettingsKey); // a new user
    // With an empty list the checks of the required files below would pass without testing
    // anything.
    ASSERT_FALSE(required.empty());
    std::map<std::string, std::string> packages;
    // The contents have the very sizes the index states; glibc is 3072000 times the letter g.
    for (const Package &p : kPackages)
        packages[std::string(p.name) + "-1.0.i386.rpm"] = std::string(p.size, p.name[0]);
    const std::string index = fixtureIndex();
    // Each file's name in the download directory, its path on the mirrors
    // and its checksum.
    struct Source {
        std::string name, path, md5;
    };
    // The one record of what was served. md5sums, the search in the engine's log and the
    // comparison with cmp are all made from it.
    std::vector<Source> sources;
    const auto serve = [&](const std::string &name, const std::string &path,
                           const std::string &bytes) {
        sources.push_back({name, path, md5Of(bytes)});
        return peers_.Serve(path, bytes);
    };
    ASSERT_TRUE(serve("Packages.gz", "/pub/i386/rc2/RPMS/Packages.gz", index));
    for (const auto &package : packages)
        ASSERT_TRUE(serve(package.first, "/pub/i386/rc2/RPMS/" + package.first, package.second));
    for (const std::string &path : required) {
        const std::string name = path.substr(path.rfind('/') + 1);
        std::string bytes = "required " + name;
        // These two programs run later in the test, so their real bytes are served; most other
        // files are a short text with their own name.
        if (name == "winsetup.exe")
            bytes = ReadFile(BuildPath(WINSETUP_IMAGES_EXE));
        else if (name == "mkisofs.exe")
            bytes = ReadFile(BuildPath(MEROVIA_OUTSIDE_TOOLS) + "\\mkisofs.exe");
        else if (name == "boot.img")
            bytes = std::string(1474560, 'b');
        // Cuts off what stands before /merovia in the listed path and puts the snapshot's folder
        // on the mirror in its place.
        ASSERT_TRUE(serve(name, "/pub/i386/rc2" + path.substr(path.find("/merovia")), bytes));
    }
    // The mirrors' checksums cover every file, the required ones too.
    std::string sums;
    // Names without folders, although some of the files lie outside RPMS.
    for (const Source &source : sources)
        sums += source.md5 + "  " + source.name + "\n";
    ASSERT_TRUE(peers_.Serve("/pub/i386/rc2/RPMS/md5sums", sums));
    std::string config = "[Locations]\nCount=4\n";
    for (int m = 0; m < 3; ++m)
        config += "URL" + std::to_string(m) + "=http://" + net + std::to_string(3 + m) +
                  "/pub\nDescription" + std::to_string(m) + "=Germany, Mirror\n";
    config += "URL3=ftp://" + net +
              "6/pub\nDescription3=Poland, FTP\n"
              "[Snapshots]\nCount=1\nSnapshot0=/i386/rc2\nDescription0=RC 2\n";
    ASSERT_TRUE(peers_.Serve("/install/vantor/vdConfig", config));
    ASSERT_EQ(peers_.Start({"nginx:" + net + "2," + net + "3@2m," + net + "4@2m," + net + "5@2m",
                            "vsftpd:" + net + "6@2m"}),
              "");
    configUrl_ = net + "2/install/vantor";
    const std::string toolLog = CaseDir() + "\\tools.log";
    Window sheet = Start({{"MEROVIA_TOOL_LOG", toolLog}});
    ASSERT_TRUE(sheet);

    // Custom, a new directory created after Yes, no proxy.
    Page(sheet).Item(kCustom).Click();
    Next(sheet);
    ASSERT_TRUE(On(sheet, 105));
    SetWindowTextA(Page(sheet).Item(kDirectory).Handle(), dir.c_str());
    Next(sheet);
    MessageBoxWindow create = WaitForMessageBox(program_.Pid());
    ASSERT_TRUE(create);
    create.Press(IDYES);
    ASSERT_TRUE(On(sheet, 108));
    // The directory, with its missing parent, was made on Yes and is there when the next page
    // opens.
    EXPECT_TRUE(Exists(dir));
    Page(sheet).Item(kNoProxy).Click();
    Next(sheet);
    // The configuration server's locations, the snapshot, packages.
    ASSERT_TRUE(On(sheet, 228));
    // Next stays disabled until the locations have arrived from the configuration server.
    ASSERT_TRUE(NextEnabled(sheet, true));
    EXPECT_EQ(Page(sheet).Item(229).ListViewItems().size(), 4u);
    for (int id : {251, 106}) {
        Next(sheet);
        ASSERT_TRUE(On(sheet, id));
    }
    Page(sheet).Item(kPackagesChoice).Click();
    Next(sheet);
    ASSERT_TRUE(On(sheet, 249));
    ASSERT_EQ(LoadedTree(sheet).size(), 12u);

    // Nothing, then a package found by search, a category and a package
    // whose dependency is missing; Resolve.
    for (const char *category : {"Base", "Libraries", "Tools"})
        ASSERT_TRUE(Toggle(sheet, category, 1)) << category;
    Window page = Page(sheet);
    SetWindowTextA(page.Item(kSearch).Handle(), "grep");
    ASSERT_TRUE(eventually([&] { return page.Item(kFind).Enabled(); }));
    page.Item(kFind).Click();
    Window tree = page.Item(kTree);
    // The search must have moved the selection before the space key is posted, or the key would
    // toggle another item.
    ASSERT_TRUE(eventually([&] {
        for (const Window::TreeNode &n : Tree(sheet))
            if (n.selected)
                return n.text.compare(0, 9, "grep-tool") == 0;
        return false;
    }));
    tree.PostKey(VK_SPACE);
    ASSERT_TRUE(eventually([&] { return StateOf(sheet, "  grep-tool") == 2; }));
    ASSERT_TRUE(Toggle(sheet, "Base", 2));
    ASSERT_TRUE(Toggle(sheet, "  app", 2));
    Next(sheet);
    Window dependencies = WaitForDialog(program_.Pid(), {kResolve, kContinue});
    ASSERT_TRUE(dependencies);
    // The list names just the direct gap. libtext in turn needs libfoo, and Resolve must add that
    // too: the checks at the end expect every package but editor.
    EXPECT_EQ(dependencies.Item(kDependencyList).Text(), "app\r\n\tlibtext\r\n");
    dependencies.Item(kResolve).PostClick();

    // Both stages: the bar, the caption and the details move.
    ASSERT_TRUE(On(sheet, 107));
    bool caption = false, details = false;
    int bar = 0;
    // The page as the user saw it: at the start, when the details first
    // move and past half way; kept with the test's output.
    const std::string shots = ScreenshotFolder("NewUserEndToEnd");
    int shot = 0;
    // The running number in front keeps the pictures in the order they were taken.
    const auto keep = [&](const char *what) {
        const std::string file = shots + "\\" + std::to_string(++shot) + "_" + what + ".bmp";
        EXPECT_TRUE(SaveScreenshot(sheet.Handle(), file)) << file;
        std::printf("screenshot %s\n", file.c_str());
    };
    keep("contacting");
    // Serves as a sampling loop: it ends when the sheet leaves page 107 or the time is up. The
    // result is not used, because the wait for page 245 below decides.
    eventually(
        [&] {
            // A limit of 0 looks once without waiting. A box here is a failure, but it is answered
            // with Yes so that the download can go on and the remaining checks still run.
            if (MessageBoxWindow box = WaitForMessageBox(program_.Pid(), 0)) {
                ADD_FAILURE() << box.text;
                box.Press(IDYES);
            }
            if (SheetPageId(sheet.Handle()) != 107)
                return true;
            Window progress = Page(sheet);
            const std::string text = sheet.Text();
            // Once seen, the flag stays set. The caption must open with a bracket and hold the
            // percentage in front of the program's name.
            caption = caption || (text.size() > 16 && text[0] == '(' &&
                                  text.find(" %) VantorDownload") != std::string::npos);
            if (!details && progress.Item(207).Text().find(" kBytes") != std::string::npos) {
                details = true;
                keep("downloading");
            }
            // PBM_GETPOS passes no pointers, so it can be sent to the bar of another process.
            const int position =
                static_cast<int>(SendMessageA(progress.Item(206).Handle(), PBM_GETPOS, 0, 0));
            // bar still holds the highest position of the earlier rounds, so this is true once at
            // most. It has to stand before bar is updated.
            if (bar < 500 && position >= 500)
                keep("half_way");
            bar = std::max(bar, position);
            return false;
        },
        120000);
    EXPECT_TRUE(caption);
    EXPECT_TRUE(details);
    EXPECT_GT(bar, 0);
    ASSERT_TRUE(On(sheet, 245));
    EXPECT_EQ(Page(sheet).Item(248).Text(), "Download complete");
    keep("results");
    // The engine checked every file against its checksum, and every chosen
    // package and required file equals its source (cmp); the other
    // package was not fetched.
    const std::string log = ReadFile(dir + "\\.vantor.log");
    // The last "sh" becomes $0 of the script, so the file names start at $1. Each round compares
    // two of them, and the first difference ends the script with 1.
    std::vector<std::string> pairs = {"sh", "-c",
                                      "while [ $# -gt 0 ]; do cmp -- \"$1\" \"$2\" || exit 1; "
                                      "shift 2; done",
                                      "sh"};
    for (const Source &source : sources) {
        // editor was not selected. It has an entry in md5sums, but the engine must not fetch it.
        if (source.name == "editor-1.0.i386.rpm")
            continue;
        EXPECT_NE(log.find("VF(): Checksum local returned: '" + source.md5 +
                           "', fi->Checksum is '" + source.md5 + "'"),
                  std::string::npos)
            << source.name;
        // The index is checked by its line in the log alone.
        if (source.name == "Packages.gz")
            continue;
        pairs.push_back(LinuxPath(dir + "\\" + source.name));
        pairs.push_back(LinuxPath(peers_.Folder() + "\\www" + source.path));
    }
    // The 4 words of the shell command and two paths for each file: seven packages and the
    // required files. This guards against an entry lost in the loop.
    EXPECT_EQ(pairs.size(), 4 + 2 * (packages.size() - 1 + required.size()));
    std::string output;
    int status = -1;
    ASSERT_TRUE(RunLinux(pairs, &output, &status, 60000));
    EXPECT_EQ(status, 0) << output;
    EXPECT_FALSE(Exists(dir + "\\editor-1.0.i386.rpm"));

    // Install Now: the setup program makes the CD image of the tree.
    PressSheetButton(sheet.Handle(), PSBTN_FINISH);
    // Starts with a value other than 0, so a code that was never filled in cannot pass for
    // success.
    DWORD code = 0xFFFF;
    EXPECT_TRUE(program_.Wait(&code));
    EXPECT_EQ(code, 0u);
    Window setup;
    DWORD pid = 0;
    // The setup program is a process of its own. Its id is taken from the window found, as the
    // message boxes below are looked up by process.
    ASSERT_TRUE(eventually([&] {
        HWND found = nullptr;
        EnumWindows(findSetup, reinterpret_cast<LPARAM>(&found));
        if (found)
            GetWindowThreadProcessId(found, &pid);
        setup = Window(found);
        return bool(setup);
    }));
    EXPECT_TRUE(setup.Item(1012).Checked());
    setup.Item(IDOK).PostClick();
    MessageBoxWindow question = WaitForMessageBox(pid); // the packages into the image?
    ASSERT_TRUE(question);
    question.Press(IDNO);
    MessageBoxWindow done = WaitForMessageBox(pid, 30000);
    EXPECT_TRUE(done);
    // The stand-in mkisofs ran once in DIR and wrote down the tree it was
    // given: the chosen packages, each with its size, and no other.
    int mkisofs = 0;
    std::string image;
    for (const ToolRun &run : ReadToolLog(toolLog)) {
        // Runs of other tools, or of mkisofs in another directory, do not count.
        if (run.program != "mkisofs.exe" || run.cwd != dir)
            continue;
        ++mkisofs;
        // Stops one short of the end, so that an -o without a value after it reads nothing beyond
        // the arguments.
        for (size_t i = 0; i + 1 < run.args.size(); ++i)
            if (run.args[i] == "-o")
                image = ReadFile(dir + "\\" + run.args[i + 1]);
    }
    std::vector<std::string> inImage, chosen;
    const std::string rpms = "Merovia\\RPMS\\";
    // Walks the lines after the marker; at always stands on the line break before the current
    // line. If the marker is missing the loop does not run, and the comparison below fails on an
    // empty list. The last line may lack a line break: end is then npos, the rest is taken and the
    // loop ends.
    for (size_t at = image.find("\ntree:\n"), end; at != std::string::npos; at = end) {
        end = image.find('\n', at + 1);
        std::string line = image.substr(at + 1, end == std::string::npos ? end : end - at - 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The blank after .rpm separates name and size, as in "libfoo-1.0.i386.rpm 20480". It also
        // skips Files.lst, which lies in the same folder.
        if (line.compare(0, rpms.size(), rpms) == 0 && line.find(".rpm ") != std::string::npos)
            inImage.push_back(line.substr(rpms.size()));
    }
    // Seven packages, among them libtext and libfoo, which Resolve brought in.
    for (const Package &p : kPackages)
        if (std::string(p.name) != "editor")
            chosen.push_back(std::string(p.name) + "-1.0.i386.rpm " + std::to_string(p.size));
    // Both lists are sorted because the order within the image does not matter.
    std::sort(inImage.begin(), inImage.end());
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(inImage, chosen) << image;
    EXPECT_EQ(mkisofs, 1) << (done ? done.text : "");
    EXPECT_EQ(ReadFile(dir + "\\CD_ROM1\\Merovia\\RPMS\\Files.lst").size() > 0, true);
    if (done)
        done.Press(IDOK);
    setup.Item(IDCANCEL).PostClick();

    char desktop[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, TRUE);
    // Shell links are read through COM, which has to be initialized on this thread first.
    CoInitialize(nullptr);
    Link link;
    EXPECT_TRUE(ReadLink(std::string(desktop) + "\\Resume Merovia Installation.lnk", &link));
    EXPECT_EQ(link.target, dir + "\\winsetup.exe");
    CoUninitialize();
    HKEY key = nullptr;
    // The key was deleted at the beginning, so it and its 10 values come from this run.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, vantor::kSettingsKey, 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(key);
    EXPECT_EQ(values, 10u);
}
