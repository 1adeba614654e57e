// A fake controller behind QrbMdmFunc: 256 S-registers and a log of the
// notifications it received.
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

void note(char kind, uint32_t code, uint32_t arg)
{
    log.push_back({kind, code, arg});
    if (pendingAction) {
        auto action = std::move(pendingAction);
        pendingAction = nullptr;
        action();
    }
}

int32_t getQData(uint32_t, uint8_t *, uint32_t)
{
    return 0;
}
int32_t putQData(uint32_t, const uint8_t *, uint32_t count)
{
    return static_cast<int32_t>(count);
}
int32_t strm(uint32_t, uint32_t code, uint32_t arg)
{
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
void reset()
{
    std::memset(regs, 0, sizeof(regs));
    log.clear();
    pendingAction = nullptr;
    func = QrbMdmFunc{getQData, putQData, strm, line, getS, putS, {}};
}
QrbMdmFunc *table()
{
    return &func;
}
QrbMdmData *data(uint32_t modemId)
{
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
