// cvtest: the modem core's test pump, a digital loop-back.  Whatever the
// core gives it to send in a period (bytes, or bauds for the framed
// records) comes back as received in the same period; the line hears
// silence.  The core finds it through the inter-module registry
// (test_pump.h).
//
// Contexts: init and cleanup in process context; the table's create and
// destroy in the core's task, run on its sample path.
#include "linux24/kernel.h"

#include "controller/stream/test_pump.h"

MODULE_DESCRIPTION("Loop-back test pump of the modem core");
MODULE_LICENSE("GPL");

namespace
{

// Units asked for each period: enough that a test moves its data quickly,
// few enough for the core's byte buffers.
constexpr uint32_t kUnitsPerPeriod = 256;
constexpr uint32_t kStatusData = 1;

TestPumpConfig config;
int created;

int32_t create(const TestPumpConfig *c, const TestPumpServices *services)
{
    if (!c || !services || services->version != TEST_PUMP_VERSION)
        return -1;
    if (c->unitBytes != 1 && c->unitBytes != 4)
        return -1;
    config = *c;
    created = 1;
    return 0;
}

int32_t run(void *, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits, uint32_t *,
            uint32_t *txCount, uint32_t *unitsReceived, uint32_t *unitsToSend)
{
    if (!created)
        return -1;
    if (txSamples && txCount)
        memset(txSamples, 0, *txCount * (config.txFloat ? sizeof(float) : sizeof(int16_t)));
    uint32_t n = unitsToSend ? *unitsToSend : 0;
    if (n && rxUnits && txUnits)
        memcpy(rxUnits, txUnits, n * config.unitBytes);
    if (unitsReceived)
        *unitsReceived = n;
    if (unitsToSend)
        *unitsToSend = kUnitsPerPeriod;
    return kStatusData;
}

void destroy(void)
{
    created = 0;
}

const TestPumpTable table = {TEST_PUMP_VERSION, create, run, destroy};

} // namespace

extern "C" int init_module(void)
{
    inter_module_register(TEST_PUMP_ENTRY, THIS_MODULE, &table);
    return 0;
}

extern "C" void cleanup_module(void)
{
    inter_module_unregister(TEST_PUMP_ENTRY);
}
