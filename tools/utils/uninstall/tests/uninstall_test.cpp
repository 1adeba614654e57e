// The uninstall step through the stand-in catalogue program on copies of
// the fixture catalogue: the removed documents leave the docs list, both
// content lists of their locales (nested doc elements too) and the TOC and
// index folders; a bad or incomplete locale and a locale that leads out of
// the data folder are skipped with their warnings; an unregistered name only
// rewrites the docs list; a missing list and a failing write change nothing.
// The program is built with the leak checker, so a leak fails its status.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

const fs::path fixture = FIXTURE_DIR;

std::string contents(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file below a folder, by relative path, with its contents.
std::map<std::string, std::string> tree(const fs::path &top)
{
    std::map<std::string, std::string> files;
    for (auto &entry : fs::recursive_directory_iterator(top))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), top).string()] = contents(entry.path());
    return files;
}

struct Outcome {
    int status = -1;
    std::string warnings; // standard error
};

class Uninstall : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char *scratch = std::getenv("MEROVIA_TEST_TMPDIR");
        std::string pattern = std::string(scratch ? scratch : "/tmp") + "/uninstall.XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern.data()));
        top = pattern;
        fs::copy(fixture / "catalogue", top, fs::copy_options::recursive);
        data = top / "data";
    }
    void TearDown() override
    {
        if (!top.empty())
            fs::remove_all(top);
    }

    // pageloft -v uninstall NAME DATA; file_limit > 0 runs it under that
    // file-size limit with SIGXFSZ ignored, so writes fail with EFBIG.
    Outcome uninstall(const std::string &name, rlim_t file_limit = 0)
    {
        int err[2];
        Outcome run;
        if (pipe(err) != 0)
            return run;
        pid_t child = fork();
        if (child == 0) {
            dup2(err[1], 2);
            close(err[0]);
            if (file_limit) {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit = {file_limit, file_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            execl(PAGELOFT, PAGELOFT, "-v", "uninstall", name.c_str(), data.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        close(err[1]);
        char buf[512];
        ssize_t n;
        while ((n = read(err[0], buf, sizeof buf)) > 0)
            run.warnings.append(buf, size_t(n));
        close(err[0]);
        waitpid(child, &run.status, 0);
        return run;
    }

    bool said(const Outcome &run, const std::string &line)
    {
        return run.warnings.find(line + "\n") != std::string::npos;
    }

    fs::path top, data;
};

TEST_F(Uninstall, RemovesTheDocumentsOfEveryLocale)
{
    Outcome run = uninstall("sheet.omf");
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.warnings;
    EXPECT_EQ(tree(top), tree(fixture / "expected")) << run.warnings;
    EXPECT_TRUE(said(run, "locale ../outside is not a folder name, skipped")) << run.warnings;
    EXPECT_TRUE(said(run, "wrong content list file " + (data / "es/pageloft_cl.xml").string()))
        << run.warnings;
    EXPECT_TRUE(said(run, "wrong extended content list file " +
                              (data / "fr/pageloft_extended_cl.xml").string()))
        << run.warnings;
}

TEST_F(Uninstall, AnUnregisteredNameOnlyRewritesTheListWithTabs)
{
    auto before = tree(top);
    Outcome run = uninstall("nothing.omf");
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.warnings;
    before["data/pageloft_docs"] = contents(fixture / "unregistered_pageloft_docs");
    EXPECT_EQ(tree(top), before);
    EXPECT_EQ(run.warnings, "");
}

TEST_F(Uninstall, AMissingDocsListChangesNothing)
{
    fs::remove(data / "pageloft_docs");
    auto before = tree(top);
    Outcome run = uninstall("sheet.omf");
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.warnings;
    EXPECT_EQ(run.warnings, (data / "pageloft_docs").string() + " missing\n");
    EXPECT_EQ(tree(top), before);
}

TEST_F(Uninstall, AFailingWriteKeepsTheOldList)
{
    auto before = tree(top);
    Outcome run = uninstall("sheet.omf", 64);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.warnings;
    EXPECT_EQ(run.warnings, "cannot write " + (data / "pageloft_docs.tmp").string() + "\n");
    EXPECT_EQ(tree(top), before);
}

} // namespace
