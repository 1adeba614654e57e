// The hand-over file and the installation tree of a packages download,
// built from a small index in a fresh directory.
#include "install_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using namespace vantor;
namespace fs = std::filesystem;

namespace
{

// A file that cannot be opened reads as "", just like an empty one; where the difference matters
// the tests check for existence as well.
std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path &path, const std::string &text)
{
    // Binary mode keeps '\n' as one byte, so sizes and later comparisons match the text exactly.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

struct Package {
    std::string name, architecture, filename;
    uint32_t size;
};

// Records that own their texts, as the package manager's do.
class Records
{
  public:
    const PackageRecord *Add(const Package &p)
    {
        // The record points into these strings, so the Package lives on the heap. Kept directly in
        // the vector, it would move when the vector grows, and short texts stored inside the
        // string objects would move with it.
        m_texts.push_back(std::make_unique<Package>(p));
        Package &kept = *m_texts.back();
        auto record = std::make_unique<PackageRecord>();
        *record = PackageRecord{};
        record->name = &kept.name[0];
        // An empty architecture becomes null, so a test can add a record that names none.
        record->architecture = kept.architecture.empty() ? nullptr : &kept.architecture[0];
        record->filename = &kept.filename[0];
        record->size = kept.size;
        m_records.push_back(std::move(record));
        return m_records.back().get();
    }
    // Returns the first record of that name, so a second one added under the same name stays
    // hidden; null when there is none.
    const PackageRecord *Find(const std::string &name) const
    {
        for (const auto &record : m_records)
            if (name == record->name)
                return record.get();
        return nullptr;
    }

  private:
    std::vector<std::unique_ptr<Package>> m_texts;
    std::vector<std::unique_ptr<PackageRecord>> m_records;
};

// One index entry, ended by the blank line that separates entries. The tests use it both to write
// the index and to state the expected output, so entries must come through byte for byte.
std::string record(const std::string &name, const std::string &architecture)
{
    return "Package: " + name + "\nVersion: 1\nArchitecture: " + architecture +
           "\nFilename: RPMS/" + name + "-1." + architecture + ".rpm\nSize: 1\n\n";
}

// Custom encloses Base and Big, and a ready-made set follows. Big holds a single package, so it
// shows what happens to a category that loses its last one.
const char kCategories[] = "Category: Custom\n{\n"
                           "Category: Base\n{\nPackages: glibc, bash\nDescription: Base\n}\n"
                           "Category: Big\n{\nPackages: huge\nDescription: Large\n}\n"
                           "Description: All packages\n}\n\n"
                           "Set: base\nPackages: glibc, bash\nDescription: Base set\n";

// Gives each test an empty directory named after it and a job whose callbacks answer from
// m_records. Tests fill in the selection, write the index into m_dir and then build.
class InstallTree : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("install_tree_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what a run that ended before TearDown may have left.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_job.dir = m_dir.string();
        m_job.distribution = "Merovia";
        m_job.fallbackArchitecture = "i686";
        m_job.findPackage = [this](const std::string &name) { return m_records.Find(name); };
        m_job.makeDirectory = [](const std::string &path) {
            std::error_code error;
            // create_directories returns false for a directory that already exists, so success is
            // judged by whether the directory is there afterwards.
            fs::create_directories(path, error);
            return fs::is_directory(path);
        };
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path rpms(int cd) const
    {
        return m_dir / ("CD_ROM" + std::to_string(cd)) / "Merovia" / "RPMS";
    }

    fs::path m_dir;
    Records m_records;
    InstallTreeJob m_job;
};

} // namespace

// The three packages add up to 100 + 200 + (capacity - 300), exactly one CD. A single extra byte,
// in the last package or in a required file, must push huge to a second CD.
TEST_F(InstallTree, OneCdHoldsExactlyItsCapacity)
{
    struct Case {
        uint32_t required;     // bytes of required files in the directory
        uint32_t lastOverflow; // extra bytes of the last package
        bool secondCd;
    } cases[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}};
    for (const Case &c : cases) {
        // Labels the three cases 0, 1 and 10 in a failure message.
        SCOPED_TRACE(c.required * 10 + c.lastOverflow);
        // Without this the checks for files and missing directories could see the previous case's
        // tree.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        writeFile(m_dir / "Packages", record("glibc", "i686") + record("bash", "all") +
                                          record("huge", "i686") + kCategories);
        writeFile(m_dir / "boot.img", std::string(c.required, 'x'));
        // missing.img is never written: a required file that is absent must not stop the build.
        m_job.requiredFiles = {"boot.img", "missing.img"};
        // Fresh records for each case: in m_records, Find would keep returning the first huge with
        // the first case's size. The lambda refers to this local, so it is set anew each time
        // round.
        Records records;
        m_job.findPackage = [&](const std::string &name) { return records.Find(name); };
        // bash is wanted as i686 while the index has it as "all", which has to match as well.
        m_job.selected = {records.Add({"glibc", "i686", "RPMS/glibc-1.i686.rpm", 100}),
                          records.Add({"bash", "i686", "RPMS/bash-1.all.rpm", 200}),
                          records.Add({"huge", "i686", "RPMS/huge-1.i686.rpm",
                                       static_cast<uint32_t>(kCdCapacity - 300 + c.lastOverflow)})};
        ASSERT_TRUE(BuildInstallTree(m_job));
        EXPECT_EQ(readFile(m_dir / "CD_ROM1" / ".disk" / "info"), "Merovia CD1");
        EXPECT_TRUE(fs::is_directory(m_dir / "CD_ROM1" / "Merovia" / "base"));
        if (!c.secondCd) {
            EXPECT_EQ(readFile(rpms(1) / "Files.lst"),
                      "glibc-1.i686.rpm\nbash-1.all.rpm\nhuge-1.i686.rpm\n");
            // Checked on its own because readFile gives "" for a missing file too.
            EXPECT_TRUE(fs::exists(rpms(1) / "Packages2"));
            EXPECT_EQ(readFile(rpms(1) / "Packages2"), "");
            EXPECT_FALSE(fs::exists(m_dir / "CD_ROM2"));
            EXPECT_EQ(readFile(rpms(1) / "Packages1"),
                      record("glibc", "i686") + record("bash", "all") + record("huge", "i686"));
        } else {
            EXPECT_EQ(readFile(rpms(1) / "Files.lst"), "glibc-1.i686.rpm\nbash-1.all.rpm\n");
            EXPECT_EQ(readFile(rpms(2) / "Files.lst"), "huge-1.i686.rpm\n");
            EXPECT_EQ(readFile(m_dir / "CD_ROM2" / ".disk" / "info"), "Merovia CD2");
            // The first CD carries the entries of both: its own in Packages1 and those of the
            // second CD in Packages2.
            EXPECT_EQ(readFile(rpms(1) / "Packages2"), record("huge", "i686"));
            // Big's only package went to CD 2: its block goes.
            EXPECT_EQ(readFile(rpms(1) / "Packages"),
                      "Category: Custom\n{\nCategory: Base\n{\nPackages:glibc,bash\n"
                      "Description: Base\n}\nDescription: All packages\n}\n\n"
                      "Set: Custom\nPackages: glibc, bash, huge\n"
                      "Description: set of packages selected by user in windows portion of "
                      "setup\n\n");
        }
    }
}

TEST_F(InstallTree, ArchitecturesDownloadOnlyPackagesAndBadNames)
{
    // Two builds of glibc: the one of the wanted architecture is taken; a
    // package the index does not know falls back to this processor's.
    writeFile(m_dir / "Packages", record("glibc", "i386") + record("glibc", "i686") +
                                      record("bash", "i686") + record("unknown", "i686") +
                                      record("tool", "all") + kCategories);
    m_job.selected = {m_records.Add({"glibc", "i686", "RPMS/glibc-1.i686.rpm", 1}),
                      m_records.Add({"bash", "i686", "RPMS/bash-1.i686.rpm", 1}),
                      m_records.Add({"tool", "i386", "RPMS/tool-1.all.rpm", 1})};
    Package unknown{"unknown", "i686", "RPMS/unknown-1.i686.rpm", 1};
    // Kept out of m_records, so findPackage returns null for it, and its architecture stays null.
    // It borrows the texts of unknown, which must outlive the build.
    auto stray = std::make_unique<PackageRecord>();
    *stray = PackageRecord{};
    stray->name = &unknown.name[0];
    stray->filename = &unknown.filename[0];
    stray->size = 1;
    m_job.selected.push_back(stray.get());
    // Written in capitals to show that the names are compared without regard to case.
    m_job.downloadOnly = {"BASH"};
    ASSERT_TRUE(BuildInstallTree(m_job));
    EXPECT_EQ(readFile(rpms(1) / "Files.lst"),
              "glibc-1.i686.rpm\ntool-1.all.rpm\nunknown-1.i686.rpm\n");
    EXPECT_EQ(readFile(rpms(1) / "Packages1"),
              record("glibc", "i686") + record("tool", "all") + record("unknown", "i686"));
    // The download-only package stays in the user's set, not on a CD.
    const std::string description = readFile(rpms(1) / "Packages");
    EXPECT_NE(description.find("Packages: glibc, bash, tool, unknown\n"), std::string::npos);
    // The category loses bash, which is on no CD, and its list is written anew without blanks.
    EXPECT_NE(description.find("Packages:glibc\n"), std::string::npos) << description;
    // The ready-made sets of the index are dropped in favour of the user's own.
    EXPECT_EQ(description.find("Set: base"), std::string::npos);

    // A file name that would leave the download directory ends the road.
    for (const char *bad :
         {"RPMS/", "RPMS/..", "RPMS/a'b.rpm", "RPMS/a\\b.rpm", "RPMS/a b.rpm", "RPMS/c:x.rpm"}) {
        // What follows the last '/' is empty, "..", or holds a quote, a backslash, a blank or a
        // colon. The index and m_records still hold good names, so the refusal rests on the
        // selected record's own.
        SCOPED_TRACE(bad);
        Records records;
        m_job.selected = {records.Add({"glibc", "i686", bad, 1})};
        m_job.downloadOnly.clear();
        EXPECT_FALSE(BuildInstallTree(m_job));
    }
    // No index: no tree.
    fs::remove(m_dir / "Packages");
    Records records;
    // The file name is a good one this time, leaving the missing index as the reason to fail.
    m_job.selected = {records.Add({"glibc", "i686", "glibc.rpm", 1})};
    EXPECT_FALSE(BuildInstallTree(m_job));
}

TEST_F(InstallTree, LongIndexLinesAreReadWhole)
{
    // Far longer than the 1023 characters at which file lists are cut; an index line must neither
    // be cut nor split.
    const std::string long_description = "Description: " + std::string(9000, 'd') + "\n";
    writeFile(m_dir / "Packages", "Package: glibc\nArchitecture: i686\n" + long_description +
                                      "Filename: glibc.rpm\n\n" + kCategories);
    m_job.selected = {m_records.Add({"glibc", "i686", "glibc.rpm", 1})};
    ASSERT_TRUE(BuildInstallTree(m_job));
    EXPECT_EQ(readFile(rpms(1) / "Packages1"), "Package: glibc\nArchitecture: i686\n" +
                                                   long_description + "Filename: glibc.rpm\n\n");
}

TEST(SetupParams, LineAndNames)
{
    std::string line;
    // Only the part after the last '/' is handed over, and the images are numbered from 1.
    ASSERT_TRUE(SetupParamsLine("E:\\Merovia", {"/images/merovia.img1", "merovia.img2"}, &line));
    EXPECT_EQ(line, "path='E:\\Merovia' image1='merovia.img1' image2='merovia.img2'");
    ASSERT_TRUE(SetupParamsLine("E:\\Merovia", {}, &line));
    EXPECT_EQ(line, "path='E:\\Merovia'");
    for (const std::vector<std::string> &bad : std::vector<std::vector<std::string>>{
             {"/images/"}, {"/images/.."}, {"a'b.img"}, {"..\\x.img"}, {"a b.img"}}) {
        // A refused call must leave the caller's text as it was.
        line = "kept";
        EXPECT_FALSE(SetupParamsLine("E:\\Merovia", bad, &line)) << bad[0];
        EXPECT_EQ(line, "kept");
    }
    // A quote inside the directory would end the quoted value early.
    EXPECT_FALSE(SetupParamsLine("E:\\it's", {}, &line));
    // The setup program reads 259 characters: one more would be cut.
    const std::string fits(kSetupParamsLimit - std::strlen("path='' image1='x'"), 'd');
    // The fixed text around the directory takes 18 characters, so 259 leave 241 for it: that fits,
    // and 242 do not.
    EXPECT_TRUE(SetupParamsLine(fits, {"x"}, &line));
    EXPECT_EQ(line.size(), kSetupParamsLimit);
    EXPECT_FALSE(SetupParamsLine(fits + "d", {"x"}, &line));
}

TEST(ListFiles, LinesAreCutAndNamesCompared)
{
    const fs::path path = fs::temp_directory_path() / "install_tree_list.lst";
    // Covers three line ends: a carriage return to strip, a line over the limit, and a last line
    // without a newline.
    writeFile(path, "a.rpm\r\n" + std::string(1100, 'b') + "\nlast");
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadListFile(path.string(), kFileListLineChars, &lines));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "a.rpm");
    // 1023 of the 1100 characters stay. The other 77 are dropped and do not become a line of their
    // own, as the count of 3 shows.
    EXPECT_EQ(lines[1], std::string(1023, 'b'));
    EXPECT_EQ(lines[2], "last");
    fs::remove(path);
    EXPECT_FALSE(ReadListFile(path.string(), kFileListLineChars, &lines));

    std::string name = "glibc", file = "RPMS/Glibc-1.rpm";
    PackageRecord r{};
    r.name = &name[0];
    r.filename = &file[0];
    // Matches either the name behind the last '/' or the whole path, in any case.
    EXPECT_TRUE(SameFileName(r, "glibc-1.RPM"));
    EXPECT_TRUE(SameFileName(r, "rpms/glibc-1.rpm"));
    EXPECT_FALSE(SameFileName(r, ""));
    EXPECT_FALSE(SameFileName(r, "glibc-2.rpm"));
}
