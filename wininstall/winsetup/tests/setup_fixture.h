// What the setup program's GUI tests share: a download directory on the
// case's drive E: with winsetup.exe and the outside-program stand-ins in it,
// the program started there, and its windows.
#pragma once

#include "gui_driver.h"
#include "winsetup/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace setuptest
{

// Control ids of the main dialog and the progress dialog.
enum {
    kInstall = 1006,
    kDiskette = 1007,
    kDrive = 1008,
    kImage = 1009,
    kCdImages = 1012,
    kProgressText = 1013,
    kMainText = 1017,
    kFormat = 1022
};

constexpr uint64_t kMiB = 1 << 20;

class SetupTest : public ::testing::Test
{
  protected:
    void SetUp() override;

    // The download directory, "E:\My dl", and a path in it.
    std::string dir_ = "E:\\My dl";
    std::string At(const std::string &name) const { return dir_ + "\\" + name; }
    // Puts a file (its folder created), or a sparse file of the size.
    void Put(const std::string &name, const std::string &bytes = "x");
    void PutSized(const std::string &name, uint64_t size);
    // The tree CD_ROM<n> with a package list of these names.
    void PutTree(int n, const std::vector<std::string> &packages);

    // Starts winsetup.exe of the download directory with the arguments.
    void Start(const std::string &arguments, const std::map<std::string, std::string> &env = {});
    guitest::Window MainDialog();
    std::vector<guitest::ToolRun> ToolRuns() const { return guitest::ReadToolLog(log_); }

    // The English text n as the program shows it.
    static std::string Text(winsetup::SetupText n) { return winsetup::kSetupTexts[0][n]; }

    std::string log_;
    guitest::Program setup_;
};

// Every file below a folder with its size: "path size" lines, sorted.
std::vector<std::string> TreeWithSizes(const std::string &dir);

} // namespace setuptest
