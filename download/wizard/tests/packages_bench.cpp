// The packages page with a large index: VantorDownload.exe under Wine takes
// a generated index of 50,000 packages from nginx on loopback, and the time
// from page 249's arrival to its filled tree stands beside the package
// manager's own load of the same index in this process.  Prints one line:
// the two times in seconds and their ratio.
#include "gui_driver.h"
#include "loopback_peers.h"
#include "sheet_driver.h"

#include "engine/md5.h"
#include "packages/PackageIndex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace guitest;
using namespace wizardtest;

namespace
{

// Set by the test and read by main after the run. Both stay 0 if the test is filtered out or stops
// at an assertion before its measurements.
double g_pageSeconds = 0, g_managerSeconds = 0;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    // The steady clock does not jump when the system time is set, so a long wait still gives a
    // true difference.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 50,000 packages in 100 categories of 500, a view of the first category.
std::string largeIndex()
{
    std::string text, categories = "Category: Custom\n{\n";
    // One pass builds two texts: the package entries go straight into text, the category blocks
    // into categories, which is appended after the last package.
    for (int c = 0; c < 100; ++c) {
        std::string members;
        for (int p = 0; p < 500; ++p) {
            const std::string name = "pkg" + std::to_string(c) + "x" + std::to_string(p);
            text += "Package: " + name +
                    "\nVersion: 1\nPriority: optional\nArchitecture: i386\nFilename: " + name +
                    ".rpm\nSize: " + std::to_string(1024 + p) +
                    "\nDescription: Generated\ninstalled-size: 1\n\n";
            members += (p ? ", " : "") + name;
        }
        categories += "Category: Group" + std::to_string(c) + "\n{\nPackages: " + members +
                      "\nDescription: Group\n}\n";
    }
    // The first closing brace ends the Custom block opened in the initial value of categories.
    return text + categories +
           "Description: Custom\n}\n\nCategory: View\n{\nCategory: First\n{\n"
           "Packages: pkg0x0\nDescription: First\n}\nDescription: View\n}\n";
}

} // namespace

TEST(PackagesBench, FiftyThousandPackages)
{
    ASSERT_TRUE(InCase()) << "runs in a case prefix of its own (wine-case)";
    const std::string exe = "E:\\Vantor\\VantorDownload.exe", dir = "E:\\bench";
    ASSERT_TRUE(MakeDirs("E:\\Vantor") && CopyTo(BuildPath(VANTOR_EXE), exe) && MakeDirs(dir));
    // The checksum is taken over the packed bytes, because md5sums lists Packages.gz and not the
    // unpacked index.
    const std::string text = largeIndex(), packed = Gzipped(text);
    std::string md5;
    Md5OfMemory(packed.data(), packed.size(), md5);
    LoopbackPeers peers("PackagesBench");
    ASSERT_TRUE(peers.Serve("/install/vantor/vdConfig",
                            "[Locations]\nCount=1\nURL0=http://127.51.88.3/pub\n"
                            "Description0=Mirror\n[Snapshots]\nCount=1\nSnapshot0=/i386/rc2\n"
                            "Description0=RC 2\n"));
    ASSERT_TRUE(peers.Serve("/pub/i386/rc2/RPMS/Packages.gz", packed));
    ASSERT_TRUE(peers.Serve("/pub/i386/rc2/RPMS/md5sums", md5 + "  Packages.gz\n"));
    ASSERT_EQ(peers.Start({"nginx:127.51.88.2,127.51.88.3"}), "");
    Program program;
    ASSERT_TRUE(program.StartRaw(exe, "", "E:\\Vantor",
                                 {{"VANTOR_CONFIG_URL", "127.51.88.2/install/vantor"}}));
    Window sheet = WaitForSheet(program.Pid());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(CustomRoadToPackages(sheet, dir));
    // The page fetches its index after it has opened, so this time takes in the download from
    // nginx and the unpacking as well as the filling of the tree.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return Page(sheet).Item(275).Visible(); }, 600000));
    g_pageSeconds = secondsSince(start);

    // The manager reads the plain text from a file. It is written before the second clock starts,
    // so the writing does not count.
    const std::string plain = CaseDir() + "\\Packages";
    ASSERT_TRUE(WriteFile(plain, text));
    const auto load = std::chrono::steady_clock::now();
    PackageIndex index;
    // The virtual package check belongs to the measured load. If the load fails the check is
    // skipped, and LastError tells the reason.
    ASSERT_TRUE(index.LoadIndex(plain, true) && index.CheckVirtualPackages()) << index.LastError();
    g_managerSeconds = secondsSince(load);
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // The test on the manager's time keeps the ratio from dividing by 0 when the measurement never
    // ran; a failed run reports through its exit code alone.
    if (failed == 0 && g_managerSeconds > 0)
        std::printf("page %.2f s, package manager %.2f s, ratio %.2f\n", g_pageSeconds,
                    g_managerSeconds, g_pageSeconds / g_managerSeconds);
    return failed;
}
