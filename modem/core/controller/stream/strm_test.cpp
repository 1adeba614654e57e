// The test-pump adapter (record 17): the pump is a loadable module, found
// by the name in registry string 8 ("cvtest" when unset) and reached
// through the kernel's inter-module registry (strm_pump_module.h).
//
// Contexts: create and delete in the pump replacement event (task
// context: loading the module sleeps); run on the sample path.
#include "controller/country/optmod.h"
#include "controller/registry/registry.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_pump_module.h"
#include "controller/stream/test_pump.h"
#include "linux24/kernel.h"

namespace
{

StrmPumpModule pumpModule = {TEST_PUMP_ENTRY, REG_ID_TEST_MODULE, "cvtest", ""};
const TestPumpTable *table;

const TestPumpServices services = {TEST_PUMP_VERSION, STRM_MDM_SetAdaptiveBitAndBaudRate};

void release()
{
    if (table) {
        StrmPumpModulePut(pumpModule);
        table = nullptr;
    }
}

} // namespace

// The module's loader for the optional-module table: loaded ahead of a
// call (task context), removed again when no record needs it.
extern "C" int LoadTest(void)
{
    const void *entry = StrmPumpModuleGet(pumpModule);
    if (!entry)
        return 0;
    StrmPumpModulePut(pumpModule);
    return 1;
}

extern "C" int MakeSureTestUnloaded(void)
{
    release();
    return StrmPumpModuleUnload(pumpModule);
}

void STRM_TEST_DP_UpdateTableParameters(void) {}

int32_t STRM_TEST_DP_Create(uint32_t mode, uint32_t bitRate)
{
    release();
    const void *entry = StrmPumpModuleGet(pumpModule);
    if (!entry)
        return -1;
    table = static_cast<const TestPumpTable *>(entry);
    if (table->version != TEST_PUMP_VERSION || !table->create || !table->run) {
        release();
        return -1;
    }
    const ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_TEST];
    TestPumpConfig config = {mode, bitRate, r.framing == STRM_FRAMING_NONE ? 1u : 4u,
                             r.txScaleBits ? 1u : 0u};
    if (table->create(&config, &services) != 0) {
        release();
        return -1;
    }
    return 0;
}

int32_t STRM_TEST_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                         uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                         uint32_t *unitsToSend)
{
    if (!table)
        return -1;
    return table->run(rxSamples, txSamples, rxUnits, txUnits, rxCount, txCount, unitsReceived,
                      unitsToSend);
}

void STRM_TEST_DP_Delete(void)
{
    if (table && table->destroy)
        table->destroy();
    release();
    RegisterUnnecessaryDriver(DRIVER_INDEX_TEST);
}
