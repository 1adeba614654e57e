// CD images from downloaded packages: the packages of the download
// directory are arranged into the trees CD_ROM1, CD_ROM2, ... and each tree
// becomes an ISO image through mkisofs; the images are then recorded in
// ".setup_params" and the image list.
#include "command_line.h"
#include "setup.h"

#include <cstdio>

namespace winsetup
{

namespace
{

const char kPackageList[] = "CD_ROM1\\Merovia\\RPMS\\Files.lst";
const char kRequiredList[] = ".req_files_list";
const char kAddonList[] = ".unresolved";
const char kParamsFile[] = ".setup_params";
const char kImageListFile[] = "\\merovia.$$$";

bool isDirectory(const std::string &path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool readWholeFile(const std::string &path, std::string *bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes->append(buffer, n);
    std::fclose(f);
    return true;
}

bool fileSize(const std::string &path, uint64_t *size)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

uint64_t treeSize(const std::string &dir)
{
    uint64_t total = 0;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            total += treeSize(dir + "\\" + name);
        else
            total += (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return total;
}

bool makeDirs(const std::string &dir)
{
    if (isDirectory(dir))
        return true;
    const size_t cut = dir.find_last_of('\\');
    if (cut != std::string::npos && cut > 0 && !makeDirs(dir.substr(0, cut)))
        return false;
    return CreateDirectoryA(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

uint64_t freeSpace(const std::string &cwd)
{
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(cwd.substr(0, 3).c_str(), &available, nullptr, nullptr))
        return ~uint64_t(0);
    return available.QuadPart;
}

// A name from a list that would reach outside the working directory.
bool refuse(const std::string &name)
{
    SetLastError(ERROR_INVALID_NAME);
    ShowLastError(FormatText("File: %s", name));
    return false;
}

void reportFile(const std::string &name)
{
    ShowLastError(FormatText("File: %s", name));
}

// Shows the progress dialog for as long as it lives, unless hidden.
struct ProgressShown {
    ProgressShown() { ShowProgress(true); }
    ~ProgressShown() { ShowProgress(false); }
};

struct PlacedRequired {
    std::string name, target;
    bool copied;
};

// What one tree holds that goes back to the working directory.
struct Tree {
    int number = 0;
    std::string dir; // "CD_ROM<n>"
    std::vector<PlacedRequired> required;
    std::vector<std::string> addons;
};

// Packages of the tree's package folder, the required files (copies
// deleted) and the additional packages go back; failures are shown and the
// rest still goes back.
void moveBack(const Tree &tree)
{
    const std::string rpms = tree.dir + "\\Merovia\\RPMS\\";
    std::vector<std::string> packages;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((rpms + "*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != ".." && !StaysInPackageFolder(name) &&
                !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                packages.push_back(name);
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    for (const std::string &name : packages) {
        if (!MoveOrCopyFile(rpms + name, name))
            reportFile(name);
    }
    for (const PlacedRequired &file : tree.required) {
        bool ok = file.copied ? DeleteFileA(file.target.c_str()) != 0
                              : MoveOrCopyFile(file.target, file.name);
        if (!ok)
            reportFile(file.name);
    }
    for (const std::string &name : tree.addons) {
        if (!MoveOrCopyFile(tree.dir + "\\Merovia\\Addons\\" + name, name))
            reportFile(name);
    }
}

// Step 1 of the first tree: the files the CD needs besides the packages.
bool placeRequired(Tree &tree, const std::vector<std::string> &lines)
{
    for (const std::string &line : lines) {
        if (!IsSafeListedName(line))
            return refuse(line);
        const RequiredFile file = SplitRequiredFile(line);
        const std::string target = tree.dir + "\\" + file.directory + file.name;
        CreateDirectoryA((tree.dir + "\\" + file.directory).c_str(), nullptr);
        const bool copied = IsCopyOnlyName(file.name);
        bool ok = copied ? CopyFileA(file.name.c_str(), target.c_str(), FALSE) != 0
                         : MoveOrCopyFile(file.name, target);
        if (!ok) {
            reportFile(file.name);
            return false;
        }
        tree.required.push_back({file.name, target, copied});
    }
    return true;
}

// Step 2: the tree's own package list.  Result 0 done, 1 or 2 failed.
int placePackages(const Tree &tree)
{
    std::string list;
    if (!readWholeFile(tree.dir + "\\Merovia\\RPMS\\Files.lst", &list))
        return 1;
    for (const std::string &name : ReadListLines(list)) {
        if (!IsSafeListedName(name)) {
            refuse(name);
            return 2;
        }
        if (!MoveOrCopyFile(name, tree.dir + "\\Merovia\\RPMS\\" + name)) {
            reportFile(name);
            return 2;
        }
    }
    return 0;
}

std::vector<std::string> mkisofsCommand(bool move_files, bool fallback, const std::string &boot,
                                        int n, const std::string &cwd)
{
    std::vector<std::string> command{"mkisofs.exe"};
    if (!fallback) {
        command.push_back("-no-cache-inodes");
        if (move_files)
            command.push_back("--move-files");
    }
    for (const char *option : {"-J", "-R", "-pad"})
        command.push_back(option);
    if (!boot.empty()) {
        command.push_back("-b");
        command.push_back(boot);
    }
    command.push_back("-o");
    command.push_back("merov-" + std::to_string(n) + ".iso");
    command.push_back(cwd + "\\CD_ROM" + std::to_string(n));
    return command;
}

} // namespace

bool MoveOrCopyFile(const std::string &from, const std::string &to)
{
    return MoveFileA(from.c_str(), to.c_str()) || CopyFileA(from.c_str(), to.c_str(), FALSE);
}

bool RunHidden(const std::vector<std::string> &command, const std::vector<std::string> &fallback,
               bool *used_fallback, DWORD *exit_code)
{
    *used_fallback = false;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    bool started = false;
    for (const std::vector<std::string> *arguments : {&command, &fallback}) {
        std::string line = wininstall::BuildCommandLine(*arguments);
        std::vector<char> text(line.begin(), line.end());
        text.push_back('\0');
        if (CreateProcessA(nullptr, text.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                           nullptr, &startup, &process)) {
            started = true;
            break;
        }
        *used_fallback = true;
    }
    if (!started) {
        *used_fallback = false;
        return false;
    }
    CloseHandle(process.hThread);
    // The end is the process handle's signal: an exit code of 259 is an
    // exit code like any other.  Messages sent meanwhile (by the progress
    // dialog, which this thread's window owns) are served.
    for (;;) {
        DWORD woke =
            MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, INFINITE, QS_SENDMESSAGE);
        if (woke != WAIT_OBJECT_0 + 1)
            break;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    *exit_code = code;
    return true;
}

bool WriteImageList()
{
    const SetupState &state = Setup();
    std::FILE *f = std::fopen(kImageListFile, "w");
    if (!f)
        return false;
    const std::string text = ImageListText(state.path, state.images);
    bool ok = std::fputs(text.c_str(), f) >= 0;
    return std::fclose(f) == 0 && ok;
}

int MakeCdImages()
{
    SetupState &state = Setup();
    // 1, 2.
    if (!FileExists(kPackageList, true))
        return 2;
    std::string message = Text(kTextImagesCreated);
    bool into_image = ShowText(kTextDeletePackages, MB_YESNO | MB_ICONQUESTION) == IDYES;

    char cwd_text[MAX_PATH] = {};
    if (!GetCurrentDirectoryA(MAX_PATH, cwd_text)) {
        ShowText(kTextNoCurrentDir, MB_OK | MB_ICONERROR);
        return 2;
    }
    const std::string cwd = cwd_text;
    std::string required;
    if (!readWholeFile(kRequiredList, &required)) {
        ShowText(kTextNoRequiredList, MB_OK | MB_ICONERROR);
        return 2;
    }
    std::string addon_list;
    readWholeFile(kAddonList, &addon_list);
    const std::vector<std::string> addon_names = ReadListLines(addon_list);

    // 3.
    state.progress_text = Text(kTextCreatingImages);
    ProgressShown progress;

    // 4. One tree after the other.
    std::vector<std::string> images;
    size_t next_addon = 0;
    std::string too_large;
    for (int n = 1;; ++n) {
        Tree tree;
        tree.number = n;
        tree.dir = "CD_ROM" + std::to_string(n);
        const bool exists = isDirectory(tree.dir);
        if (!exists && (n == 1 || next_addon >= addon_names.size()))
            break;

        if (n == 1 && !placeRequired(tree, ReadListLines(required)))
            return 2;
        if (exists) {
            if (int failed = placePackages(tree))
                return failed;
        }

        // The additional packages that fit.
        const uint64_t size = treeSize(cwd + "\\" + tree.dir);
        std::vector<Addon> waiting;
        for (size_t i = next_addon; i < addon_names.size(); ++i) {
            Addon addon{addon_names[i], 0};
            if (!IsSafeListedName(addon.name)) {
                refuse(addon.name);
                return 1;
            }
            if (!fileSize(addon.name, &addon.size)) {
                reportFile(addon.name);
                return 1;
            }
            waiting.push_back(addon);
        }
        const AddonPlan plan = PlanAddons(size, waiting);
        if (plan.take > 0 && !makeDirs(tree.dir + "\\Merovia\\Addons")) {
            reportFile(tree.dir + "\\Merovia\\Addons");
            return 1;
        }
        for (size_t i = 0; i < plan.take; ++i) {
            if (!MoveOrCopyFile(waiting[i].name,
                                tree.dir + "\\Merovia\\Addons\\" + waiting[i].name)) {
                reportFile(waiting[i].name);
                return 1;
            }
            tree.addons.push_back(waiting[i].name);
        }
        next_addon += plan.take;

        // Room for the image on the working drive.
        if (!into_image && size + plan.size > freeSpace(cwd)) {
            ShowProgress(false);
            int answer = ShowText(kTextNoFreeSpace, MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDCANCEL)
                return 2;
            if (answer == IDYES)
                into_image = true;
            ShowProgress(true);
        }

        // 5, 6.
        std::string boot;
        if (FileExists(tree.dir + "\\boot\\boot.cd", false))
            boot = "boot/boot.cd";
        else if (FileExists(tree.dir + "\\boot\\boot.img", false))
            boot = "boot/boot.img";
        const std::vector<std::string> command = mkisofsCommand(into_image, false, boot, n, cwd);
        bool used_fallback = false;
        DWORD exit_code = 0;
        const bool started = RunHidden(command, mkisofsCommand(into_image, true, boot, n, cwd),
                                       &used_fallback, &exit_code);

        // 7.
        if (!started) {
            moveBack(tree);
            ShowProgress(false);
            ShowText(wininstall::BuildCommandLine(command), MB_OK | MB_ICONINFORMATION);
            return 2;
        }
        if (!(into_image && !used_fallback && exit_code == 0))
            moveBack(tree);
        if (exit_code != 0)
            return 1;

        // 8.
        images.push_back("merov-" + std::to_string(n) + ".iso");
        message += "\nmerov-" + std::to_string(n) + ".iso";
        if (plan.oversize) {
            // A package larger than a CD fits no tree: it stays where it is.
            too_large = waiting[plan.take].name;
            break;
        }
    }

    // 5. The images made, for the installation.
    state.path = cwd;
    state.images = images;
    const std::string line = BuildParamsLine(cwd, images);
    if (std::FILE *f = std::fopen((cwd + "\\" + kParamsFile).c_str(), "wb")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fflush(f);
        std::fclose(f);
    }
    WriteImageList();
    ShowProgress(false);
    if (!too_large.empty())
        message += "\n" + FormatText(Text(kTextCannotCopy), too_large);
    ShowText(message, MB_OK | MB_ICONINFORMATION);
    return 0;
}

} // namespace winsetup
