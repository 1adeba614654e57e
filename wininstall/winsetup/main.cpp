// winsetup: starts the installation from Windows, makes CD images from
// downloaded packages and writes installation diskettes.
#include "setup.h"

#include <windows.h>

#include <cstdio>

using namespace winsetup;

namespace
{

const char kMutexName[] = "Setup_MeroviaInstall_app_mutex";
const char kParamsFile[] = ".setup_params";

const char *charNext(const char *text)
{
    return CharNextA(text);
}

void applyParams(const SetupParams &params)
{
    SetupState &state = Setup();
    if (!params.path.empty())
        state.path = params.path;
    if (!params.image1.empty())
        state.images[0] = params.image1;
    if (!params.image2.empty())
        state.images[1] = params.image2;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int)
{
    // 1. One setup program at a time; the CD launcher tests the same name.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, kMutexName);
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS)
        return 1;

    // 2. The Windows family.
    SetupState &state = Setup();
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version))
        return 1;
    state.family =
        wininstall::FamilyOf(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion);

    // 3. The option word.
    const OptionScan scan = ScanOptions(arguments, charNext);
    state.job = scan.job;

    // 4. Working directory and the image names.
    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, cwd);
    state.path = cwd;

    // 5, 6. The parameters file, else the rest of the command line.
    std::string line;
    if (std::FILE *params = std::fopen(kParamsFile, "rb")) {
        char buffer[kParamsLineLimit + 1] = {};
        if (std::fgets(buffer, sizeof buffer, params)) {
            state.params_read = true;
            line = buffer;
        }
        std::fclose(params);
    }
    if (state.params_read)
        applyParams(ParseParams(line));
    else if (!scan.rest.empty())
        applyParams(ParseParams(scan.rest));

    // 7. The image list for the installer, when the first image is here.
    if (FileExists(state.images[0], false))
        WriteImageList();

    // 8. The message table.
    SelectTexts(wininstall::TableFor(GetSystemDefaultLangID()));

    // 9. The job.
    if (state.job == kInstallJob)
        return InstallStart();
    if (RunMainDialog() != IDOK)
        return 1;
    if (state.job == kInstallJob)
        return InstallStart();
    return 0;
}
