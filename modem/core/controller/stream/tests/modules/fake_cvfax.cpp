// A fax module for the tests: it registers a six-entry table whose engine
// answers from a script.  After its creation (the answer's first frames) and after each Class 1
// command the engine's next periods answer CONNECT and then OK (TS: OK
// only); otherwise it answers nothing.  What the core did to it is kept in
// fake_cvfax_log, which the tests read through the module's symbol.
#include "fax/fax_module.h"
#include "linux24/kernel.h"

extern "C" {
struct FakeCvfaxLog {
    uint32_t creates;
    uint32_t deletes;
    uint32_t commands;
    uint32_t lastCommand;
    uint32_t lastParameter;
    uint32_t mode;
    uint32_t progresses;
    int32_t answers[3]; // the core's answers to queries 0, 1 and 2
};
struct FakeCvfaxLog fake_cvfax_log;
}
EXPORT_SYMBOL(fake_cvfax_log);

namespace
{

enum { kOk = 1, kConnect = 6 };

struct FaxClass1Engine *const kEngine = reinterpret_cast<FaxClass1Engine *>(&fake_cvfax_log);

int32_t pending[8];
unsigned pendingHead, pendingCount;

void push(int32_t result)
{
    if (pendingCount < 8) {
        pending[(pendingHead + pendingCount) % 8] = result;
        ++pendingCount;
    }
}

uint32_t version(void)
{
    return QRBFAX_INTERFACE_VERSION;
}

FaxClass1Engine *create(FaxClass1Engine *, const FaxClass1Config *config)
{
    MOD_INC_USE_COUNT;
    ++fake_cvfax_log.creates;
    fake_cvfax_log.mode = config->mode;
    pendingHead = pendingCount = 0;
    push(kConnect);
    push(kOk);
    return kEngine;
}

int32_t command(FaxClass1Engine *, uint32_t code, uintptr_t parameter)
{
    ++fake_cvfax_log.commands;
    fake_cvfax_log.lastCommand = code;
    fake_cvfax_log.lastParameter = static_cast<uint32_t>(parameter);
    if (code != FAX_CMD_TS)
        push(kConnect);
    push(kOk);
    return 0;
}

int32_t progress(FaxClass1Engine *, int16_t *, int16_t *tx, uint8_t *, uint8_t *, uint32_t *,
                 uint32_t *txCount, uint32_t *bytesReceived, uint32_t *)
{
    ++fake_cvfax_log.progresses;
    for (uint32_t i = 0; i < *txCount; ++i)
        tx[i] = 0;
    *bytesReceived = 0;
    if (pendingCount == 0)
        return 0;
    const int32_t result = pending[pendingHead];
    pendingHead = (pendingHead + 1) % 8;
    --pendingCount;
    return result;
}

int32_t destroy(FaxClass1Engine *)
{
    ++fake_cvfax_log.deletes;
    MOD_DEC_USE_COUNT;
    return 1;
}

int32_t registerCallback(UniversalFaxCallbackFn callback)
{
    for (int q = 0; q < 3; ++q)
        fake_cvfax_log.answers[q] = callback(q, 0, 0);
    return 0;
}

const QrbFaxTable table = {version, create, command, progress, destroy, registerCallback};

} // namespace

int init_module(void)
{
    return register_fax(&table) == 0 ? 0 : -1;
}

void cleanup_module(void)
{
    unregister_fax(&table);
}
