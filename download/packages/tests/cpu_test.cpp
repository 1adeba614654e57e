// Processor detection and the text helpers.
#include "packages/PackageIndex.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Checks how system values become processor names, and how Trim, Split and UnsignedText treat
// their edge cases. ProcessorFromSystem works on the values it is given, while DetectCpu keeps one
// record until OverrideSystemValues changes its source. That override outlives a test, so the
// DetectCpu test clears it before it compares with the real machine.
TEST(Processor, FromWhatWindowsReports)
{
    struct Case {
        // After the flag come platform, architecture, type, level and count. On platform 2 with
        // the flag set the level decides, so type 586 with level 6 gives i686; without the flag
        // the type decides. An unlisted level leaves a bare family such as "alpha" and an empty
        // long name.
        SystemValues values;
        const char *architecture, *longName;
    } cases[] = {
        // Pentium III under Windows 2000.
        {{true, 2, 0, 586, 6, 1}, "i686", "Intel Pentium II or Pentium III"},
        {{true, 2, 0, 586, 15, 1}, "i", ""},
        {{true, 2, 0, 586, 5, 2}, "i586", "Intel Pentium"},
        {{true, 2, 0, 486, 3, 1}, "i386", "Intel 80386"},
        // Pentium under Windows 98; the 9x rules go by the type alone.
        {{true, 1, 0, 586, 6, 1}, "i586", "Intel Pentium"},
        {{true, 1, 0, 486, 0, 1}, "i486", "Intel 80486"},
        {{false, 2, 0, 386, 6, 1}, "i386", "Intel 80386"},
        {{true, 1, 0, 686, 6, 1}, "i", ""},
        {{true, 2, 2, 0, 21164, 1}, "alpha21164", "Alpha 21164"},
        {{true, 2, 2, 0, 21066, 1}, "alpha21066", "Alpha 21066"},
        {{true, 2, 2, 0, 6, 1}, "alpha", ""},
        {{true, 2, 3, 0, 9, 1}, "ppc604+", "PPC 604+"},
        {{true, 2, 3, 0, 20, 1}, "ppc620", "PPC 620"},
        {{true, 2, 3, 0, 1, 1}, "ppc601", "PPC 601"},
        {{true, 2, 1, 0, 4, 1}, "mips0004", "MIPS R4000"},
        {{true, 2, 1, 0, 6, 1}, "mips", ""},
        {{true, 2, 0xffff, 0, 6, 1}, "unknown", ""},
        {{true, 2, 9, 0, 6, 1}, "", ""},
        {{true, 0, 0, 586, 6, 1}, "i", ""},
    };
    for (const Case &c : cases) {
        ProcessorRecord record = ProcessorFromSystem(c.values);
        EXPECT_EQ(record.architecture, c.architecture);
        EXPECT_EQ(record.longName, c.longName);
        EXPECT_EQ(record.multiprocessor, c.values.processorCount > 1);
        EXPECT_EQ(record.reserved, 0u);
    }
}

TEST(Processor, DetectCpuWorksOutOnceFromTheMachine)
{
    // Outside Windows this keeps its defaults, and DetectCpu must match the table for those.
    SystemValues expected;
#if defined(_WIN32)
    // Asked here directly, as the package manager must.
    OSVERSIONINFOA version{};
    // GetVersionExA fails unless the size is set first.
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExA(&version));
    EXPECT_EQ(sizeof version, 148u);
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    expected.platformId = version.dwPlatformId;
    expected.processorArchitecture = info.wProcessorArchitecture;
    expected.processorType = info.dwProcessorType;
    expected.processorLevel = info.wProcessorLevel;
    expected.processorCount = info.dwNumberOfProcessors;
#endif
    OverrideSystemValues(nullptr);
    const ProcessorRecord &first = DetectCpu();
    ProcessorRecord table = ProcessorFromSystem(expected);
    EXPECT_EQ(first.architecture, table.architecture);
    EXPECT_EQ(first.longName, table.longName);
    EXPECT_EQ(first.multiprocessor, table.multiprocessor);
    // The same address shows that the record is kept between calls.
    EXPECT_EQ(&DetectCpu(), &first);
    EXPECT_EQ(ProcessorName(), table.architecture);
    packagetest::UsePentiumThree();
    // An override replaces the record already kept.
    EXPECT_EQ(DetectCpu().architecture, "i686");
}

TEST(Text, TrimSplitAndNumbers)
{
    // Only blanks at the ends go; a tab stays.
    struct TrimCase {
        const char *in, *out;
    } trims[] = {{"  a b  ", "a b"}, {"\ta ", "\ta"}, {"   ", ""}, {"", ""}, {"x", "x"}};
    for (const TrimCase &c : trims) {
        std::string text = c.in;
        Trim(text);
        EXPECT_EQ(text, c.out);
    }
    // Empty pieces are dropped, but a piece made of a blank stays: Split does not trim.
    struct SplitCase {
        const char *in;
        std::vector<std::string> out;
    } splits[] = {{",a,,b,", {"a", "b"}}, {"", {}}, {",,", {}}, {"a", {"a"}}, {" ,a", {" ", "a"}}};
    for (const SplitCase &c : splits) {
        // The old content must be gone afterwards, even when there are no pieces.
        std::vector<std::string> pieces{"stale"};
        Split(c.in, ',', pieces);
        EXPECT_EQ(pieces, c.out) << c.in;
    }
    EXPECT_EQ(UnsignedText(4294967295u), "4294967295");
}

} // namespace
