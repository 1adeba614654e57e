// Stand-in for the outside programs that the Windows programs start
// (mkisofs.exe, rawrite.exe, mrvldr.exe, a web browser as browser.exe, and
// winsetup.exe or VantorDownload.exe where another program of ours starts
// them).  Built once and copied under each name; tests read what it logged.
//
// Each run appends one record to the file named by MEROVIA_TOOL_LOG: the
// program's name, its current directory, the Windows version it sees
// (major.minor platform), its command line as it came and
// the arguments as the C run time parsed them.  It exits with
// MEROVIA_TOOL_EXIT_<NAME> (NAME the program's name in capitals, without
// ".exe") or else MEROVIA_TOOL_EXIT, default 0.  With MEROVIA_TOOL_HOLD it
// first waits (up to a minute) for the named event of that name.
//
// As mkisofs it also writes the file named after -o: its arguments, one a
// line, then "tree:" and every file below its last argument as the relative
// path and the size, so a test sees what a CD tree held while it ran.
//
// As mrvldr, with MEROVIA_TOOL_MBR_DISK (an image file), it puts boot code
// into bytes 0 to 439 of that disk's sector 0 and keeps 440 to 511 (disk
// signature and partition table), as the boot-manager installer does; with
// MEROVIA_TOOL_DELAY_MS it first waits that long.  As rawrite, with
// MEROVIA_TOOL_DISKETTE (an image file), it copies the image after -f into
// it.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

std::string escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string programName()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char *name = std::strrchr(path, '\\');
    return name ? name + 1 : path;
}

int exitCode(const std::string &name)
{
    std::string key = "MEROVIA_TOOL_EXIT_";
    for (char c : name.substr(0, name.rfind('.')))
        key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const char *value = std::getenv(key.c_str());
    if (!value)
        value = std::getenv("MEROVIA_TOOL_EXIT");
    return value ? std::atoi(value) : 0;
}

void listTree(std::FILE *out, const std::string &dir, const std::string &prefix)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            listTree(out, dir + "\\" + name, prefix + name + "\\");
        } else {
            unsigned long long size =
                (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
            std::fprintf(out, "%s%s %llu\n", prefix.c_str(), name.c_str(), size);
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

void writeOutput(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-o") != 0)
            continue;
        std::FILE *f = std::fopen(argv[i + 1], "wb");
        if (!f)
            return;
        for (int j = 0; j < argc; ++j)
            std::fprintf(f, "%s\n", argv[j]);
        std::fprintf(f, "tree:\n");
        listTree(f, argv[argc - 1], "");
        std::fclose(f);
        return;
    }
}

void writeMbr()
{
    const char *disk = std::getenv("MEROVIA_TOOL_MBR_DISK");
    if (!disk)
        return;
    if (std::FILE *f = std::fopen(disk, "r+b")) {
        unsigned char code[440];
        for (unsigned i = 0; i < sizeof code; ++i)
            code[i] = static_cast<unsigned char>(0xB0 + i % 7);
        std::fwrite(code, 1, sizeof code, f);
        std::fclose(f);
    }
}

void copyDiskette(int argc, char **argv)
{
    const char *diskette = std::getenv("MEROVIA_TOOL_DISKETTE");
    for (int i = 1; diskette && i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-f") == 0) {
            CopyFileA(argv[i + 1], diskette, FALSE);
            return;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (const char *hold = std::getenv("MEROVIA_TOOL_HOLD")) {
        HANDLE event = CreateEventA(nullptr, TRUE, FALSE, hold);
        if (event) {
            WaitForSingleObject(event, 60000);
            CloseHandle(event);
        }
    }
    const std::string name = programName();
    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, cwd);
    std::string record = "program " + escaped(name) + "\n";
    record += "cwd " + escaped(cwd) + "\n";
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    record += "version " + std::to_string(version.dwMajorVersion) + "." +
              std::to_string(version.dwMinorVersion) + " " + std::to_string(version.dwPlatformId) +
              "\n";
    record += "line " + escaped(GetCommandLineA()) + "\n";
    for (int i = 0; i < argc; ++i)
        record += "arg " + escaped(argv[i]) + "\n";
    record += "end\n";

    if (const char *log = std::getenv("MEROVIA_TOOL_LOG")) {
        // Several tools may log at once: the record goes in one write.
        HANDLE file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
            CloseHandle(file);
        }
    }
    if (_stricmp(name.c_str(), "mkisofs.exe") == 0)
        writeOutput(argc, argv);
    if (_stricmp(name.c_str(), "mrvldr.exe") == 0) {
        if (const char *delay = std::getenv("MEROVIA_TOOL_DELAY_MS"))
            Sleep(static_cast<DWORD>(std::atol(delay)));
        writeMbr();
    }
    if (_stricmp(name.c_str(), "rawrite.exe") == 0)
        copyDiskette(argc, argv);
    return exitCode(name);
}
