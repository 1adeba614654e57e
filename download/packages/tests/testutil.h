// Helpers shared by the package manager's tests.
#pragma once

#include "packages/PackageIndex.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace packagetest
{

// A file next to the tests; under Wine the Linux path is reached through Z:.
inline std::string FixturePath(const std::string &name)
{
    const char *dir = std::getenv("PACKAGES_FIXTURES");
    std::string path = std::string(dir ? dir : "fixtures") + "/" + name;
#if defined(_WIN32)
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
#endif
    return path;
}

inline bool WriteFile(const std::string &path, const std::string &text)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

inline std::string ReadFile(const std::string &path)
{
    std::string text;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

inline std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The processor that the tests' variant choices assume: a Pentium III under
// Windows 2000 (i686).
inline void UsePentiumThree()
{
    SystemValues values;
    values.platformId = 2;
    values.processorArchitecture = 0;
    values.processorLevel = 6;
    OverrideSystemValues(&values);
}

// A record of the text, with the given package records before it.
inline std::string Record(const std::string &name, const std::string &depends = std::string(),
                          const std::string &priority = "optional")
{
    std::string text = "Package: " + name + "\nVersion: 1\nPriority: " + priority +
                       "\nArchitecture: i386\nFilename: " + name +
                       ".rpm\nSize: 1024\nDescription: " + name + "\ninstalled-size: 1\n";
    if (!depends.empty())
        text += "Depends: " + depends + "\n";
    return text + "\n";
}

// A minimal tree description over the named packages.
inline std::string Categories(const std::string &packages)
{
    return "Category: Custom\n{\nCategory: All\n{\nPackages: " + packages +
           "\nDescription: all\n}\nDescription: root\n}\n\nCategory: View\n{\nCategory: "
           "Some\n{\nPackages: " +
           packages + "\nDescription: some\n}\nDescription: view\n}\n";
}

// Runs the work on a thread with a stack of the given size, as the wizard's
// worker threads have.
inline void RunOnStack(size_t bytes, const std::function<void()> &work)
{
#if defined(_WIN32)
    struct Call {
        static DWORD WINAPI Run(LPVOID arg)
        {
            (*static_cast<const std::function<void()> *>(arg))();
            return 0;
        }
    };
    HANDLE thread =
        CreateThread(nullptr, bytes, Call::Run, const_cast<std::function<void()> *>(&work),
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread)
        std::abort();
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    struct Call {
        static void *Run(void *arg)
        {
            (*static_cast<const std::function<void()> *>(arg))();
            return nullptr;
        }
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    if (pthread_create(&thread, &attr, Call::Run, const_cast<std::function<void()> *>(&work)) != 0)
        std::abort();
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
#endif
}

} // namespace packagetest
