// The K56flex adapter (record 12): the pump is a loadable module, found by
// the name in registry string 6 ("cvk56" when unset) and reached through
// the kernel's inter-module registry, as the test pump is.
//
// Contexts: loading and unloading in task context (the module loader
// sleeps); the entries as the protocol table calls them.
#include "controller/stream/strm_k56.h"
#include "controller/country/optmod.h"
#include "controller/registry/registry.h"
#include "controller/stream/k56_pump.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_proto.h"
#include "controller/stream/strm_pump_module.h"
#include "controller/stream/strm_v90.h"
#include "linux24/kernel.h"

namespace
{

// Where the diagnostics record holds the symbol rates.
constexpr uint32_t kDiagTxSymbolRate = 44;
constexpr uint32_t kDiagRxSymbolRate = 45;

StrmPumpModule pumpModule = {K56_PUMP_ENTRY, REG_ID_K56_MODULE, "cvk56", ""};
const K56PumpTable *table;

void release()
{
    if (table) {
        StrmPumpModulePut(pumpModule);
        table = nullptr;
    }
}

} // namespace

extern "C" int LoadK56(void)
{
    if (table)
        return 1;
    const void *entry = StrmPumpModuleGet(pumpModule);
    if (!entry)
        return 0;
    table = static_cast<const K56PumpTable *>(entry);
    if (table->version != K56_PUMP_VERSION || !table->create || !table->run) {
        release();
        return 0;
    }
    if (table->attach)
        table->attach(GetSADPTSXFObject());
    return 1;
}

extern "C" int MakeSureK56Unloaded(void)
{
    release();
    return StrmPumpModuleUnload(pumpModule);
}

int32_t STRM_K56_DP_Create(uint32_t mode, uint32_t bitRate)
{
    if (!table)
        LoadSpecificDriver(DRIVER_INDEX_K56);
    if (!table)
        return -1;
    RegisterNecessaryDriver(DRIVER_INDEX_K56);
    return table->create(mode, bitRate) == 0 ? 0 : -1;
}

int32_t STRM_K56_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend)
{
    if (!table)
        return -1;
    return table->run(rxSamples, txSamples, rxUnits, txUnits, rxCount, txCount, unitsReceived,
                      unitsToSend);
}

void STRM_K56_DP_Delete(void)
{
    if (table && table->destroy)
        table->destroy();
    RegisterUnnecessaryDriver(DRIVER_INDEX_K56);
}

void STRM_K56_InitiateRetrain(void)
{
    if (table && table->retrain)
        table->retrain();
}

void STRM_K56_InitiateRateRenegotiation(void)
{
    if (table && table->renegotiate)
        table->renegotiate();
}

uint32_t STRM_K56_DP_GetConstl(void *points, uint32_t most)
{
    return table && table->constellation ? table->constellation(points, most) : 0;
}

// The record runs at its table's rate and block (9600 Hz, 192 samples)
// whatever the module does, as the test pump's: nothing to change.
void STRM_K56_DP_UpdateTableParameters(void) {}

// The module keeps its own run-time state; the adapter has none to clear.
void STRM_K56_InitRunTimeVariables(void) {}

// The module reports no diagnostics: the record gives the symbol rate both
// ways.
void STRM_K56_UpdateStatistics(uint32_t *record)
{
    if (!record)
        return;
    const uint32_t baud = ModemProtocolDataBase[STRM_DP_K56FLEX].baudRate;
    record[kDiagTxSymbolRate] = baud;
    record[kDiagRxSymbolRate] = baud;
}

uint32_t K56_drop2v34_on_retrain(void)
{
    return table && table->drop2v34OnRetrain ? table->drop2v34OnRetrain() : 0;
}
