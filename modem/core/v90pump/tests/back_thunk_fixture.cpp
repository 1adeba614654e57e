// The back-thunk fixture: S-registers 210 to 212 and any other by number,
// the stored connection type, and a parameter-text reader that takes a key
// at the text's start or after white space, followed by a blank or a tab,
// and keeps the value when no number follows.
#include "back_thunk_fixture.h"

#include <cstdlib>
#include <cstring>

namespace
{

const char *findKey(const char *text, const char *key)
{
    const size_t n = std::strlen(key);
    for (const char *p = std::strstr(text, key); p; p = std::strstr(p + 1, key)) {
        const bool atStart = p == text || std::strchr(" \t\r\n", p[-1]);
        if (atStart && (p[n] == ' ' || p[n] == '\t'))
            return p + n;
    }
    return nullptr;
}

template <typename T> uint64_t readValue(const std::vector<uint64_t> &args)
{
    const char *text = reinterpret_cast<const char *>(static_cast<uintptr_t>(args[0]));
    const char *key = reinterpret_cast<const char *>(static_cast<uintptr_t>(args[1]));
    T *out = reinterpret_cast<T *>(static_cast<uintptr_t>(args[2]));
    const char *value = text ? findKey(text, key) : nullptr;
    if (!value)
        return 0;
    char *end = nullptr;
    T v;
    if constexpr (std::is_floating_point_v<T>)
        v = std::strtof(value, &end);
    else
        v = static_cast<T>(std::strtol(value, &end, 0));
    if (end == value)
        return 0;
    *out = v;
    return 1;
}

} // namespace

void WithBackThunk::SetUp()
{
    fake_targets::reset();
    ASSERT_NE(nullptr, SetBackwardThunk(CreateSADPTSXFObject()));
    auto sreg = [this](uint32_t n) {
        return [this, n](const std::vector<uint64_t> &) -> uint64_t { return sregs[n]; };
    };
    fake_targets::answers[128] = sreg(210);
    fake_targets::answers[129] = sreg(211);
    fake_targets::answers[130] = sreg(212);
    fake_targets::answers[131] = [this](const std::vector<uint64_t> &a) -> uint64_t {
        return sregs[static_cast<uint32_t>(a[0])];
    };
    fake_targets::answers[146] = [this](const std::vector<uint64_t> &) -> uint64_t {
        return static_cast<uint64_t>(connectionType);
    };
    fake_targets::answers[83] = readValue<int>;
    fake_targets::answers[84] = readValue<float>;
}

void WithBackThunk::TearDown()
{
    SetBackwardThunk(nullptr);
    DeleteSADPTSXFObject();
}
