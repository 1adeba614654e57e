// The engine tests' servers on loopback (nginx, squid, a faulty server of
// our own: download/engine/tests/peers/peers.py), started from a Windows
// test program.  Their folder lies in the build tree, which the servers
// can still reach after they drop root.
#pragma once

#include "gui_driver.h"

#include <windows.h>

#include <string>
#include <vector>

namespace wizardtest
{

inline std::string UnixPath(const std::string &windows_path)
{
    std::string path =
        windows_path.size() > 2 && windows_path[1] == ':' ? windows_path.substr(2) : windows_path;
    for (char &c : path)
        if (c == '\\')
            c = '/';
    return path;
}

inline void RemoveTree(const std::string &dir)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string path = dir + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}

class LoopbackPeers
{
  public:
    // A fresh folder named for the case in the test's working directory.
    explicit LoopbackPeers(const std::string &name)
    {
        char cwd[MAX_PATH] = {};
        GetCurrentDirectoryA(sizeof cwd, cwd);
        m_folder = std::string(cwd) + "\\peers_" + name;
        RemoveTree(m_folder);
        guitest::MakeDirs(m_folder + "\\www");
    }
    ~LoopbackPeers()
    {
        Stop();
        RemoveTree(m_folder);
    }
    const std::string &Folder() const { return m_folder; }
    std::string File(const char *name) const { return guitest::ReadFile(m_folder + "\\" + name); }

    // A file the servers serve, by its path on them.
    bool Serve(const std::string &path, const std::string &bytes)
    {
        std::string local = m_folder + "\\www" + path;
        for (char &c : local)
            if (c == '/')
                c = '\\';
        return guitest::MakeDirs(local.substr(0, local.rfind('\\'))) &&
               guitest::WriteFile(local, bytes);
    }
    // Starts the servers and waits until they are up; "" or the reason.
    std::string Start(const std::vector<std::string> &peers)
    {
        // The marks of an earlier start in the folder are no answer.
        for (const char *mark : {"peers.ready", "peers.failed", "peers.stop", "peers.done"})
            DeleteFileA((m_folder + "\\" + mark).c_str());
        std::string command = "python3 " + std::string(ENGINE_PEERS) + " " + UnixPath(m_folder);
        for (const std::string &peer : peers)
            command += " " + peer;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessA("Z:\\usr\\bin\\python3", &command[0], nullptr, nullptr, FALSE, 0,
                            nullptr, nullptr, &startup, &process))
            return "python3 does not start";
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        m_started = true;
        if (!guitest::eventually(
                [&] {
                    return guitest::Exists(m_folder + "\\peers.ready") ||
                           guitest::Exists(m_folder + "\\peers.failed");
                },
                40000))
            return "the servers did not come up";
        if (guitest::Exists(m_folder + "\\peers.failed"))
            return guitest::ReadFile(m_folder + "\\peers.failed");
        return "";
    }
    void Stop()
    {
        if (!m_started)
            return;
        guitest::WriteFile(m_folder + "\\peers.stop", "");
        guitest::eventually([&] { return guitest::Exists(m_folder + "\\peers.done"); }, 20000);
        m_started = false;
    }

  private:
    std::string m_folder;
    bool m_started = false;
};

} // namespace wizardtest
