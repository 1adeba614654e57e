// A recording hardware table: every call is kept in order; properties are
// kept as set, so a hook change reads back what was written.
#include <map>

#include "controller/hw/qrbhal.h"
#include "fakes.h"

namespace
{
std::vector<fake_hal::Call> log;
// Tests seed this directly through setProperty, while the table's setProp also logs, so setProps()
// lists only writes that came through the table.
std::map<uint32_t, uintptr_t> props;
bool createFails;
bool live;
int instanceToken;
std::vector<int16_t> readPattern;
std::vector<int16_t> writtenSamples;
std::function<void()> onRead;
std::function<void(uint32_t)> onGetProp;

// Calls with fewer than two arguments leave number and value at 0.
void record(const char *op, uint32_t number = 0, uintptr_t value = 0)
{
    log.push_back({op, number, value});
}

uint32_t getVersion(void)
{
    return 514;
}
void *create(const QRBPORTDATA *, uintptr_t)
{
    record("Create");
    // The attempt is logged before the refusal, so a failed create still shows in calls() while
    // live stays as it was.
    if (createFails)
        return nullptr;
    live = true;
    // Only the address matters: it is a non-null handle that the other entries ignore.
    return &instanceToken;
}
int32_t destroy(void *)
{
    record("Destroy");
    live = false;
    return 1;
}
int32_t start(void *, const STARTPARAM *p)
{
    record("Start", p->baseRate, p->periodSamples);
    return 1;
}
int32_t stop(void *)
{
    record("Stop");
    return 1;
}
uintptr_t getProp(void *, uint32_t n)
{
    // The hook runs before the lookup, so a value it sets is what this same read returns.
    if (onGetProp)
        onGetProp(n);
    // Checking count first keeps a read of an unset property from inserting a zero entry.
    return props.count(n) ? props[n] : 0;
}
int32_t setProp(void *, uint32_t n, uintptr_t v)
{
    record("SetProp", n, v);
    props[n] = v;
    return 1;
}
int32_t read(void *, int16_t *samples, uint32_t n)
{
    // The pattern restarts with each block: three samples read as a block of five give 0, 1, 2, 0,
    // 1.
    for (uint32_t i = 0; i < n && !readPattern.empty(); ++i)
        samples[i] = readPattern[i % readPattern.size()];
    if (onRead)
        onRead();
    return static_cast<int32_t>(n);
}
int32_t write(void *, const int16_t *samples, uint32_t n)
{
    record("Write", n);
    writtenSamples.insert(writtenSamples.end(), samples, samples + n);
    return static_cast<int32_t>(n);
}
int32_t service(void *, uint32_t, void *, uint32_t)
{
    return 0;
}
} // namespace

// The write and read functions each fill two slots, so calls through either slot share one log or
// pattern.
QrbHalTable qrbhal = {getVersion, create, destroy, start, stop,    getProp,
                      setProp,    read,   write,   write, service, read};

namespace fake_hal
{
void reset()
{
    log.clear();
    props.clear();
    createFails = false;
    live = false;
    readPattern.clear();
    writtenSamples.clear();
    onRead = nullptr;
    onGetProp = nullptr;
}
void setOnGetProp(std::function<void(uint32_t)> action)
{
    onGetProp = std::move(action);
}
void setReadPattern(std::vector<int16_t> samples)
{
    readPattern = std::move(samples);
}
const std::vector<int16_t> &written()
{
    return writtenSamples;
}
void setOnRead(std::function<void()> action)
{
    onRead = std::move(action);
}
void setCreateFails(bool fails)
{
    createFails = fails;
}
void setProperty(uint32_t n, uintptr_t v)
{
    props[n] = v;
}
uintptr_t property(uint32_t n)
{
    return props.count(n) ? props[n] : 0;
}
const std::vector<Call> &calls()
{
    return log;
}
std::vector<std::pair<uint32_t, uintptr_t>> setProps()
{
    std::vector<std::pair<uint32_t, uintptr_t>> out;
    // Repeated writes of one property all stay in the list, unlike in props, which keeps the last.
    for (const Call &c : log)
        if (c.op == "SetProp")
            out.emplace_back(c.number, c.value);
    return out;
}
bool created()
{
    return live;
}
} // namespace fake_hal
