// Small helpers shared by the engine's tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace enginetest
{

// A file next to the tests; under Wine the Linux path is reached through Z:.
inline std::string FixturePath(const std::string &name)
{
    const char *dir = std::getenv("ENGINE_FIXTURES");
    std::string path = std::string(dir ? dir : "fixtures") + "/" + name;
#if defined(_WIN32)
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
#endif
    return path;
}

// Deterministic bytes: byte i is (i * 31 + i / 256) mod 256.
inline std::vector<uint8_t> TestBytes(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
    return bytes;
}

inline bool WriteFile(const std::string &path, const void *data, size_t size)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

inline bool WriteFile(const std::string &path, const std::string &text)
{
    return WriteFile(path, text.data(), text.size());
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

} // namespace enginetest
