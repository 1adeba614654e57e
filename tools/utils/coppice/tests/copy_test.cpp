// The copy engine: backup names, holes kept where the source has them, the
// same-file rule, and a source that cannot be read leaving the destination.
#include "copy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// The machine's system, with a name limit of its own for every directory
// and one name that cannot be opened.
class limited_system : public coppice::real_system
{
  public:
    long name_max(const char *directory) override
    {
        // A limit of 0 means the real limit of the directory.
        return limit ? limit : real_system::name_max(directory);
    }
    int open(const char *name, int flags, mode_t mode) override
    {
        // The text of the path is compared, so the same file under another spelling or through a
        // link still opens.
        if (unreadable == name) {
            // The copy's message is expected to end in "Permission denied", which is the text for
            // this errno.
            errno = EACCES;
            return -1;
        }
        return real_system::open(name, flags, mode);
    }
    long limit = 0;
    std::string unreadable;
};

std::string content(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives each test a directory of its own, named after the process and the test, so that test
// processes running side by side do not meet.
class copying : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ =
            fs::temp_directory_path() / ("coppice-copy-" + std::to_string(getpid()) + "-" + test);
        // A run that ended before TearDown may have left a directory under the same process id.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The expected messages begin with "install: ", whatever the test binary is called.
        program_invocation_name = const_cast<char *>("install");
        // The suffix is global and backup_names changes it, so it is set anew before every test.
        coppice::simple_backup_suffix = "~";
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string &name) const { return (dir_ / name).string(); }
    void write(const std::string &name, const std::string &text) const
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the test goes on to copy the file.
        std::ofstream(at(name), std::ios::binary) << text;
    }
    // Follows links. The structure starts as zeros, so a failed stat gives zeros and not stray
    // values.
    static struct stat status(const std::string &p)
    {
        struct stat st {
        };
        ::stat(p.c_str(), &st);
        return st;
    }

    limited_system os_;
    fs::path dir_;
};

TEST_F(copying, backup_names)
{
    using coppice::backup_type;
    write("f", "f");
    write("f.~1~", "1");
    write("f.~9~", "9");
    // Looks like a numbered backup but holds no number, so it must not count.
    write("f.~x~", "x");
    write("g", "g");
    write("h.~2~", "2");
    // One more than the highest number, compared as numbers: 9 gives 10, and the gap from 2 to 8
    // is not filled.
    EXPECT_EQ(coppice::backup_name(os_, at("f"), backup_type::numbered), at("f.~10~"));
    EXPECT_EQ(coppice::backup_name(os_, at("f"), backup_type::numbered_existing), at("f.~10~"));
    // g has no numbered backup yet, so numbered_existing falls back to the simple name; h below
    // has number 2 and goes on to 3.
    EXPECT_EQ(coppice::backup_name(os_, at("g"), backup_type::numbered_existing), at("g~"));
    EXPECT_EQ(coppice::backup_name(os_, at("g"), backup_type::numbered), at("g.~1~"));
    EXPECT_EQ(coppice::backup_name(os_, at("h"), backup_type::numbered_existing), at("h.~3~"));
    EXPECT_EQ(coppice::backup_name(os_, at("g"), backup_type::simple), at("g~"));
    coppice::simple_backup_suffix = ".orig";
    EXPECT_EQ(coppice::backup_name(os_, at("g"), backup_type::simple), at("g.orig"));

    // A directory whose names have at most 14 characters.
    os_.limit = 14;
    coppice::simple_backup_suffix = "~";
    // 13 characters and the suffix make exactly 14, which still fits.
    EXPECT_EQ(coppice::backup_name(os_, at("abcdefghijklm"), backup_type::simple),
              at("abcdefghijklm~"));
    // 14 characters and the suffix would make 15, so the last character gives way to the suffix.
    EXPECT_EQ(coppice::backup_name(os_, at("abcdefghijklmn"), backup_type::simple),
              at("abcdefghijklm~"));
    // 12 characters and ".~1~" would make 16, so the numbered name is given up for the simple one
    // of 13.
    EXPECT_EQ(coppice::backup_name(os_, at("abcdefghijkl"), backup_type::numbered),
              at("abcdefghijkl~"));
    os_.limit = 0;
    EXPECT_EQ(coppice::backup_name(os_, at("abcdefghijklmn"), backup_type::simple),
              at("abcdefghijklmn~"));
}

// Copies a file with a leading hole, one with a trailing hole and one whose zeros are really
// written, and checks that the copy has the same layout as well as the same bytes.
TEST_F(copying, holes_where_the_source_has_them)
{
    const off_t mib = 1 << 20;
    std::string data(8192, 'd');
    struct {
        const char *name;
        off_t data_at; // where the data lies
        off_t length;  // of the file
        bool sparse;   // made with holes
    } cases[] = {
        {"hole_first", mib, mib + 8192, true},
        {"hole_last", 0, mib + 8192, true},
        {"zeros_written", mib, mib + 8192, false},
    };
    for (const auto &c : cases) {
        std::string source = at(c.name), dest = at(std::string(c.name) + ".copy");
        {
            int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (!c.sparse) {
                // Writing the zeros out allocates the whole length; the data then goes over the
                // end of them.
                std::string zeros(size_t(c.length), '\0');
                ASSERT_EQ(::write(fd, zeros.data(), zeros.size()), ssize_t(zeros.size()));
            }
            ASSERT_EQ(::pwrite(fd, data.data(), data.size(), c.data_at), ssize_t(data.size()));
            // Lengthens hole_last from 8192 bytes to its full length, which makes the hole; the
            // other two already end there. The fsync after it gets delayed blocks allocated before
            // st_blocks is read.
            ASSERT_EQ(::ftruncate(fd, c.length), 0);
            ::fsync(fd);
            ::close(fd);
        }
        struct stat in = status(source);
        // st_blocks counts units of 512 bytes. The length of 1056768 bytes is 2064 units, while
        // 8192 bytes of data need about 16, so a count of 2064 or more means no hole was kept. The
        // skip ends the whole test, not just this case.
        if (c.sparse && in.st_blocks >= in.st_size / 512)
            GTEST_SKIP() << "this file system keeps no holes";

        coppice::copy_settings settings;
        ASSERT_EQ(coppice::copy(os_, source, dest, settings), 0) << c.name;
        EXPECT_EQ(content(dest), content(source)) << c.name;
        struct stat out = status(dest);
        EXPECT_EQ(out.st_size, c.length) << c.name;
        // Default settings give the copy mode 0600, not the 0644 asked for when the source was
        // made.
        EXPECT_EQ(out.st_mode & 07777, 0600u) << c.name;
        int fd = ::open(dest.c_str(), O_RDONLY);
        off_t first_data = ::lseek(fd, 0, SEEK_DATA);
        // The end of a file counts as a hole, so a file without holes answers with its length. For
        // hole_first the answer is 0, for hole_last 8192.
        off_t first_hole = ::lseek(fd, 0, SEEK_HOLE);
        ::close(fd);
        if (c.sparse) {
            EXPECT_EQ(first_data, c.data_at) << c.name;
            EXPECT_EQ(first_hole, c.data_at == 0 ? off_t(data.size()) : 0) << c.name;
            EXPECT_LT(out.st_blocks, out.st_size / 512) << c.name;
        } else {
            EXPECT_EQ(first_data, 0) << c.name;
            EXPECT_EQ(first_hole, c.length) << c.name;
        }
    }
}

TEST_F(copying, the_same_file_is_left_alone)
{
    write("a", "contents");
    fs::create_symlink(at("a"), at("link"));
    // Unchanged contents alone would not show whether the file had been replaced by an equal one;
    // the inode does.
    ino_t inode = status(at("a")).st_ino;
    testing::internal::CaptureStderr();
    EXPECT_EQ(coppice::copy(os_, at("a"), at("a"), coppice::copy_settings{}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "install: `" + at("a") + "' and `" + at("a") + "' are the same file\n");
    EXPECT_EQ(content(at("a")), "contents");
    EXPECT_EQ(status(at("a")).st_ino, inode);

    // A destination that is a link to the source: the link gives way.
    EXPECT_EQ(coppice::copy(os_, at("a"), at("link"), coppice::copy_settings{}), 0);
    // Writing through the link would have hit the source itself; instead the name becomes a file
    // of its own and the source keeps its contents.
    EXPECT_FALSE(fs::is_symlink(at("link")));
    EXPECT_EQ(content(at("link")), "contents");
    EXPECT_EQ(content(at("a")), "contents");
}

TEST_F(copying, a_source_that_cannot_be_read_leaves_the_destination)
{
    write("src", "new");
    write("dest", "old");
    os_.unreadable = at("src");
    // With a backup asked for, the old file must also not have been moved away: dest still reads
    // "old" and no dest~ is left behind.
    for (auto type : {coppice::backup_type::none, coppice::backup_type::simple}) {
        coppice::copy_settings settings;
        settings.backup = type;
        testing::internal::CaptureStderr();
        EXPECT_EQ(coppice::copy(os_, at("src"), at("dest"), settings), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "install: cannot open `" + at("src") + "' for reading: Permission denied\n");
        EXPECT_EQ(content(at("dest")), "old");
        EXPECT_FALSE(fs::exists(at("dest~")));
    }
}

TEST_F(copying, verbose_lines_name_the_backup)
{
    write("a", "new");
    write("b", "old");
    coppice::copy_settings settings;
    settings.backup = coppice::backup_type::simple;
    settings.verbose = true;
    std::string backup;
    testing::internal::CaptureStdout();
    // The last argument receives the backup's name, which is what unbackup needs below to undo the
    // copy.
    EXPECT_EQ(coppice::copy(os_, at("a"), at("b"), settings, &backup), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "`" + at("a") + "' -> `" + at("b") + "' (backup: `" + at("b~") + "')\n");
    EXPECT_EQ(backup, at("b~"));
    EXPECT_EQ(content(at("b")), "new");
    EXPECT_EQ(content(at("b~")), "old");

    testing::internal::CaptureStdout();
    EXPECT_EQ(coppice::unbackup(os_, backup, at("b"), true), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "`" + at("b~") + "' -> `" + at("b") + "' (unbackup)\n");
    // The old contents are back under the original name, in place of the new ones just copied.
    EXPECT_EQ(content(at("b")), "old");
}

} // namespace
