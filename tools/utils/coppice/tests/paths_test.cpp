// Names in messages and paths: quoting, the parts of a path, and directories
// made with their missing parents.
#include "diagnostics.h"
#include "paths.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

TEST(paths, names_quoted_for_messages)
{
    // A quoted name opens with a backtick and closes with an apostrophe, so only the apostrophe
    // needs a backslash inside: it's becomes `it\'s' while a`b keeps its backtick as it is.
    // Control bytes with a C escape use it, and other unprintable bytes become three octal digits,
    // 0x7f giving \177. The row of 300 letters shows that long names are not cut.
    struct {
        std::string name;
        std::string quoted;
    } cases[] = {
        {"a", "`a'"},
        {"it's", "`it\\'s'"},
        {"a`b", "`a`b'"},
        {"back\\slash", "`back\\\\slash'"},
        {"line\nbreak\ttab\r\a\b\f\v", "`line\\nbreak\\ttab\\r\\a\\b\\f\\v'"},
        {"\x01\x7f", "`\\001\\177'"},
        {"caf\xc3\xa9", "`caf\\303\\251'"}, // the C locale prints no such byte
        {std::string(300, 'n'), "`" + std::string(300, 'n') + "'"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(coppice::quoted(c.name), c.quoted);
    // Two slots live at once.
    const char *first = coppice::quote_n(0, "one");
    // Another slot number keeps the text behind first intact; both pointers are read only after
    // both calls, so a shared buffer would show up here.
    const char *second = coppice::quote_n(1, "two");
    EXPECT_STREQ(first, "`one'");
    EXPECT_STREQ(second, "`two'");
}

TEST(paths, parts_of_names)
{
    // Trailing and repeated slashes do not count: /a/b//c// splits into c and /a/b. A name without
    // a slash lies in ".", and a path of slashes alone is / in both parts.
    struct {
        const char *path, *base, *dir;
    } cases[] = {
        {"a", "a", "."},    {"a/b", "b", "a"}, {"/a", "a", "/"},           {"a/b/", "b", "a"},
        {"a//b", "b", "a"}, {"///", "/", "/"}, {"/a/b//c//", "c", "/a/b"}, {"./x", "x", "."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(coppice::base_name(c.path), c.base) << c.path;
        EXPECT_EQ(coppice::dir_name(c.path), c.dir) << c.path;
    }
    // A slash is added only where the directory does not end in one. An empty directory adds none,
    // since "" and b would otherwise name /b in the root.
    EXPECT_EQ(coppice::join_path("a", "b"), "a/b");
    EXPECT_EQ(coppice::join_path("a/", "b"), "a/b");
    EXPECT_EQ(coppice::join_path("/", "b"), "/b");
    EXPECT_EQ(coppice::join_path("", "b"), "b");
}

// The machine's system, with the modes that directories are made with.
class recording_system : public coppice::real_system
{
  public:
    // The mode is noted before the real call, because make_path can change it afterwards and the
    // finished directory then no longer shows it.
    int mkdir(const char *name, mode_t mode) override
    {
        made.emplace_back(name, mode);
        return real_system::mkdir(name, mode);
    }
    std::vector<std::pair<std::string, mode_t>> made;
};

// Each test works in an empty directory named by process id and test, and makes it the working
// directory, so that relative names such as a/b/c and the messages about them stay short.
class directories : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = fs::temp_directory_path() / ("coppice-" + std::to_string(getpid()) + "-" + test);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
        program_invocation_name = const_cast<char *>("install");
    }
    void TearDown() override
    {
        // Leave the directory before removing it; otherwise the process would stand in a directory
        // that no longer exists, and the next SetUp could not read its current path.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // The result includes the set-user-ID, set-group-ID and sticky bits. A path that cannot be
    // examined gives 0, which matches none of the modes expected below.
    static mode_t mode_of(const fs::path &p)
    {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    recording_system os_;
    fs::path dir_, old_;
};

TEST_F(directories, parents_without_write_permission_are_made_0700_and_fixed_at_the_end)
{
    testing::internal::CaptureStderr();
    // The parents are to end as 0555, which lets an ordinary owner create nothing inside them. So
    // a and a/b must start as 0700 and be changed once c exists, while c gets its 0755 at once.
    EXPECT_EQ(coppice::make_path(os_, "a/b/c", 0755, 0555, coppice::no_owner, coppice::no_group,
                                 false, "creating directory %s"),
              0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "install: creating directory `a'\ninstall: creating directory `a/b'\n"
              "install: creating directory `a/b/c'\n");
    ASSERT_EQ(os_.made.size(), 3u);
    EXPECT_EQ(os_.made[0].second, 0700u);
    EXPECT_EQ(os_.made[1].second, 0700u);
    EXPECT_EQ(os_.made[2].second, 0755u);
    EXPECT_EQ(mode_of("a"), 0555u);
    EXPECT_EQ(mode_of("a/b"), 0555u);
    EXPECT_EQ(mode_of("a/b/c"), 0755u);
    EXPECT_EQ(fs::current_path(), dir_);
    // TearDown could not delete the entries of a 0555 directory as an ordinary user, so the owner
    // gets write permission back.
    fs::permissions("a", fs::perms::owner_all);
    fs::permissions("a/b", fs::perms::owner_all);
}

TEST_F(directories, absolute_paths_special_bits_and_existing_directories)
{
    std::string path = (dir_ / "x/y").string();
    // The doubled trailing slash must not count as a further part. The set-group-ID bit of 02755
    // belongs to y alone; its parent x takes the second mode, 0755.
    EXPECT_EQ(coppice::make_path(os_, path + "//", 02755, 0755, coppice::no_owner,
                                 coppice::no_group, false, nullptr),
              0);
    EXPECT_EQ(mode_of(path), 02755u);
    EXPECT_EQ(mode_of(dir_ / "x"), 0755u);
    // An existing directory gets the mode again, unless it is to be kept.
    EXPECT_EQ(coppice::make_path(os_, path, 0700, 0700, coppice::no_owner, coppice::no_group, true,
                                 nullptr),
              0);
    EXPECT_EQ(mode_of(path), 02755u);
    EXPECT_EQ(coppice::make_path(os_, path, 0700, 0700, coppice::no_owner, coppice::no_group, false,
                                 nullptr),
              0);
    EXPECT_EQ(mode_of(path), 0700u);
}

TEST_F(directories, a_file_in_the_way_is_named_and_the_working_directory_comes_back)
{
    // With these names the obstacle is met in three places: as the first parent, as the last part
    // itself, and as a parent below a real directory.
    std::ofstream("a") << "file";
    fs::create_directory("d");
    std::ofstream("d/f") << "file";
    struct {
        const char *path;
        const char *err;
    } cases[] = {
        {"a/b/c", "install: `a' exists but is not a directory\n"},
        {"a", "install: `a' exists but is not a directory\n"},
        {"d/f/g", "install: `d/f' exists but is not a directory\n"},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(coppice::make_path(os_, c.path, 0755, 0755, coppice::no_owner, coppice::no_group,
                                     false, nullptr),
                  1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.path;
        // The d/f/g case fails after d has already been accepted, so this also covers a failure
        // part of the way down.
        EXPECT_EQ(fs::current_path(), dir_) << c.path;
    }
}

} // namespace
