// A K56flex module for the adapter's tests: it publishes its table and keeps
// what the core asked of it in fake_cvk56_log, which the tests read through
// the module's symbol.  Its pump answers 1 (data) on every period.  Like a
// module built apart from the core, it knows the back-thunk only as a table
// of operations: on attach it calls slots 111, 141 and 145 by their place
// and keeps the answers.
#include "controller/stream/k56_pump.h"
#include "linux24/kernel.h"

extern "C" {
struct FakeCvk56Log {
    const void *backThunk;
    uint32_t attaches, creates, runs, destroys, retrains, renegotiations;
    uint32_t mode, bitRate;
    // The back-thunk's answers on attach: hardware property 11 (slot 111),
    // the digital-impairments mask (141) and the print prefix (145).
    uintptr_t sampleDelay;
    int32_t impairmentsMask;
    char printPrefix[16];
};
struct FakeCvk56Log fake_cvk56_log;
// The answer after a rate decrease: whether a retrain drops to V.34.
uint32_t fake_cvk56_drop_answer = 2;
}
EXPORT_SYMBOL(fake_cvk56_log);
EXPORT_SYMBOL(fake_cvk56_drop_answer);

namespace
{

// The operations take the object first, as every member function does on
// i386.
typedef uintptr_t (*GetPropOperation)(StandAloneDPToStreamXF *, unsigned int);
typedef int32_t (*MaskOperation)(StandAloneDPToStreamXF *);
typedef const char *(*PrefixOperation)(StandAloneDPToStreamXF *);

void *operation(StandAloneDPToStreamXF *backThunk, uint32_t slot)
{
    void *const *table = *reinterpret_cast<void *const *const *>(backThunk);
    return table[slot - 1];
}

void attach(StandAloneDPToStreamXF *backThunk)
{
    ++fake_cvk56_log.attaches;
    fake_cvk56_log.backThunk = backThunk;
    if (!backThunk)
        return;
    fake_cvk56_log.sampleDelay =
        reinterpret_cast<GetPropOperation>(operation(backThunk, 111))(backThunk, 11);
    fake_cvk56_log.impairmentsMask =
        reinterpret_cast<MaskOperation>(operation(backThunk, 141))(backThunk);
    const char *prefix = reinterpret_cast<PrefixOperation>(operation(backThunk, 145))(backThunk);
    uint32_t i = 0;
    for (; prefix && prefix[i] && i + 1 < sizeof(fake_cvk56_log.printPrefix); ++i)
        fake_cvk56_log.printPrefix[i] = prefix[i];
    fake_cvk56_log.printPrefix[i] = 0;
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
