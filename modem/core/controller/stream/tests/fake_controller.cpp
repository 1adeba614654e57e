// A fake controller behind QrbMdmFunc: 256 S-registers and a log of the
// notifications it received.
#include <algorithm>
#include <cstring>

#include "fakes.h"

namespace
{
uint8_t regs[256];
std::vector<fake_ctl::Note> log;
std::function<void()> pendingAction;
QrbMdmFunc func;
QrbMdmData record;
const char kPath[] = "System\\CurrentControlSet\\Services\\Class\\Modem\\0000";

// The note is logged before the pending action runs, so the action already finds it in the log.
// The action is moved out and cleared first: it runs once, and a notification it sets off itself
// does not enter it again.
void note(char kind, uint32_t code, uint32_t arg)
{
    log.push_back({kind, code, arg});
    if (pendingAction) {
        auto action = std::move(pendingAction);
        pendingAction = nullptr;
        action();
    }
}

std::vector<uint8_t> offered;
size_t offeredAt;
std::vector<uint32_t> requestSizes;
std::vector<uint8_t> receivedBytes;
uint32_t room = 4096;
std::vector<std::string> lines80;

// Hands out the offered bytes in order: with 10 offered, two reads of 8 give 8 and then 2, and
// further ones 0. The size asked for is logged even when nothing is left.
int32_t getQData(uint32_t, uint8_t *buffer, uint32_t size)
{
    requestSizes.push_back(size);
    size_t n = std::min<size_t>(size, offered.size() - offeredAt);
    if (n)
        std::memcpy(buffer, offered.data() + offeredAt, n);
    offeredAt += n;
    return static_cast<int32_t>(n);
}
int32_t putQData(uint32_t, const uint8_t *buffer, uint32_t count)
{
    // A null buffer asks for the room and stores nothing. Taking bytes does not use the room up;
    // it caps each call anew.
    if (!buffer)
        return static_cast<int32_t>(room);
    uint32_t n = std::min(count, room);
    receivedBytes.insert(receivedBytes.end(), buffer, buffer + n);
    return static_cast<int32_t>(n);
}
int32_t strm(uint32_t, uint32_t code, uint32_t arg)
{
    // For this code the argument is the address of a null-terminated list of strings. They are
    // copied before note() runs the pending action, and replace those of the last such
    // notification; a null list leaves none.
    if (code == 80) {
        lines80.clear();
        const char *const *lines =
            reinterpret_cast<const char *const *>(static_cast<uintptr_t>(arg));
        for (size_t i = 0; lines && lines[i]; ++i)
            lines80.emplace_back(lines[i]);
    }
    note('S', code, arg);
    return 0;
}
int32_t line(uint32_t, uint32_t code, uint32_t arg)
{
    note('L', code, arg);
    return 0;
}
int32_t getS(uint32_t, uint16_t n)
{
    // Numbers past 255 read register 0, while putS() drops writes to them.
    return n < 256 ? regs[n] : regs[0];
}
int32_t putS(uint32_t, uint16_t n, uint32_t v)
{
    if (n < 256)
        regs[n] = static_cast<uint8_t>(v);
    return 0;
}
} // namespace

namespace fake_ctl
{
// Must run before table() or data() is used, as it fills in the callbacks.
void reset()
{
    std::memset(regs, 0, sizeof(regs));
    log.clear();
    pendingAction = nullptr;
    func = QrbMdmFunc{getQData, putQData, strm, line, getS, putS, {}};
    offered.clear();
    offeredAt = 0;
    requestSizes.clear();
    receivedBytes.clear();
    room = 4096;
    lines80.clear();
}
void offer(const std::vector<uint8_t> &bytes)
{
    offered.insert(offered.end(), bytes.begin(), bytes.end());
}
const std::vector<uint32_t> &requests()
{
    return requestSizes;
}
const std::vector<uint8_t> &received()
{
    return receivedBytes;
}
void setRoom(uint32_t bytes)
{
    room = bytes;
}
const std::vector<std::string> &noteLines()
{
    return lines80;
}
QrbMdmFunc *table()
{
    return &func;
}
QrbMdmData *data(uint32_t modemId)
{
    // Each call refills the same record, so pointers from earlier calls show the new contents.
    record = QrbMdmData{2, &func, 0, 0, 0, 0, 0, kPath, modemId};
    return &record;
}
uint8_t &sreg(int n)
{
    return regs[n];
}
const std::vector<Note> &notes()
{
    return log;
}
void reset_notes()
{
    log.clear();
}
void duringNextNotification(std::function<void()> action)
{
    pendingAction = std::move(action);
}
} // namespace fake_ctl
