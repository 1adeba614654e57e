// A K56flex module for the adapter's tests: it publishes its table and keeps
// what the core asked of it in fake_cvk56_log, which the tests read through
// the module's symbol.  Its pump answers 1 (data) on every period.
#include "controller/stream/k56_pump.h"
#include "linux24/kernel.h"

extern "C" {
struct FakeCvk56Log {
    const void *backThunk;
    uint32_t attaches, creates, runs, destroys, retrains, renegotiations;
    uint32_t mode, bitRate;
};
struct FakeCvk56Log fake_cvk56_log;
// The answer after a rate decrease: whether a retrain drops to V.34.
uint32_t fake_cvk56_drop_answer = 2;
}
EXPORT_SYMBOL(fake_cvk56_log);
EXPORT_SYMBOL(fake_cvk56_drop_answer);

namespace
{

void attach(StandAloneDPToStreamXF *backThunk)
{
    ++fake_cvk56_log.attaches;
    fake_cvk56_log.backThunk = backThunk;
}
int32_t create(uint32_t mode, uint32_t bitRate)
{
    ++fake_cvk56_log.creates;
    fake_cvk56_log.mode = mode;
    fake_cvk56_log.bitRate = bitRate;
    return 0;
}
int32_t run(void *, void *, uint32_t *, uint32_t *, uint32_t *, uint32_t *, uint32_t *received,
            uint32_t *)
{
    ++fake_cvk56_log.runs;
    *received = 0;
    return 1;
}
void destroy(void)
{
    ++fake_cvk56_log.destroys;
}
void retrain(void)
{
    ++fake_cvk56_log.retrains;
}
void renegotiate(void)
{
    ++fake_cvk56_log.renegotiations;
}
uint32_t drop(void)
{
    return fake_cvk56_drop_answer;
}

const K56PumpTable table = {K56_PUMP_VERSION, attach,      create,  run, destroy,
                            retrain,          renegotiate, nullptr, drop};

} // namespace

int init_module(void)
{
    inter_module_register(K56_PUMP_ENTRY, THIS_MODULE, &table);
    return 0;
}

void cleanup_module(void)
{
    inter_module_unregister(K56_PUMP_ENTRY);
}
