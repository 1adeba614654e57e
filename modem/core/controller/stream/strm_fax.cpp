// The fax adapter (record 7) and the fax module's registration.  The Class 1
// engine lives in the loadable module cvfax, which hands the core its
// six-entry table through register_fax when it loads; the adapter loads the
// module on demand, creates, runs and deletes the engine through the table,
// forwards the controller's Class 1 commands to it and answers the
// module's queries about the country's fax levels.
//
// Contexts: register_fax and unregister_fax run in the module's start and
// end (process context); create and delete in the pump replacement event or
// the controller's task (loading the module sleeps); run and the monitor on
// the sample path; the Class 1 command in the controller's task.
#include "controller/country/country.h"
#include "controller/country/optmod.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_proto.h"
#include "controller/stream/strm_services.h"
#include "fax/fax_module.h"
#include "linux24/kernel.h"
#include "lowspeed/float_section.h"

EXPORT_SYMBOL(register_fax);
EXPORT_SYMBOL(unregister_fax);

namespace
{

constexpr uint32_t kBlock = 160;
constexpr uint32_t kSpeakerOnDuringData = 2; // S29 value that keeps the speaker on

// The controller's Class 1 operations (its +F command numbers).
enum {
    OP_TS = 3,
    OP_RS = 4,
    OP_TM = 5,
    OP_RM = 6,
    OP_TH = 7,
    OP_RH = 8,
};

const char kModuleName[] = "cvfax";

const QrbFaxTable *qrbfax;
const char *moduleHandle; // the name while the module is loaded by us
FaxClass1Engine *engine;
FaxClass1Config config;
volatile uint32_t commandInProgress;
uint32_t speakerControl;    // S29 at creation
uint32_t previousOperation; // the last Class 1 operation handed over
// The last RH ended without a carrier (NO CARRIER from the engine).
uint32_t receiveEndedWithoutCarrier;

uint32_t sreg(int n)
{
    return static_cast<uint32_t>(QRBMDM_GetSRegister(STRM_CONTROLLER_ID, n)) & 0xFF;
}

void reportStreamState(uint32_t code)
{
    StreamStatus snapshot;
    STRM_STAT_GetSTAT(&snapshot);
    // Each CONNECT the engine gives is one for the DTE (one after every
    // non-final frame it sends), so a CONNECT while connected is reported
    // again rather than dropped as no change.
    if (code == STRM_STREAM_FAX_CONNECT && snapshot.streamState == code) {
        STRM_STAT_SetStreamState(STRM_STREAM_FAX_DONE);
        snapshot.streamState = STRM_STREAM_FAX_DONE;
    }
    STRM_STAT_ChangeStreamState(&snapshot, code);
}

// The engine's command code for a controller operation, -1 for none.
int32_t commandCode(uint32_t operation)
{
    switch (operation) {
    case OP_TS:
        return FAX_CMD_TS;
    case OP_RS:
        return FAX_CMD_RS;
    case OP_TM:
        return FAX_CMD_TM;
    case OP_RM:
        return FAX_CMD_RM;
    case OP_TH:
        return FAX_CMD_TH;
    case OP_RH:
        return FAX_CMD_RH;
    default:
        return -1;
    }
}

} // namespace

extern "C" int register_fax(const QrbFaxTable *table)
{
    if (!table || qrbfax)
        return -1;
    qrbfax = table;
    return 0;
}

extern "C" int unregister_fax(const QrbFaxTable *table)
{
    if (!qrbfax || table != qrbfax)
        return -1;
    qrbfax = nullptr;
    return 0;
}

extern "C" int32_t UniversalFaxCallback(int32_t query, int32_t, int32_t)
{
    switch (query) {
    case FAX_QUERY_CARRIER_RX_THRESHOLD:
        return static_cast<int32_t>(GetDataFAXCarrierReceiveThreshold() & 0xFF);
    case FAX_QUERY_CARRIER_DISCONNECT_THRESHOLD:
        return static_cast<int32_t>(GetDataFaxCarrierDisconnectThreshold() & 0xFF);
    case FAX_QUERY_TX_LEVEL:
        return static_cast<int32_t>(GetFaxTransmitLevel() & 0xFF);
    default:
        return 0;
    }
}

extern "C" int LoadFaxDriver(void)
{
    if (!moduleHandle)
        moduleHandle = LoadDriver(kModuleName);
    if (!moduleHandle)
        return 0;
    if (!qrbfax || !qrbfax->QRBFAX_class1_create || !qrbfax->QRBFAX_class1_command ||
        !qrbfax->QRBFAX_class1_progress || !qrbfax->QRBFAX_class1_delete) {
        // Loaded but gave no usable table: nothing can reach it, so it goes.
        printk(KERN_WARNING "cvmdm: fax module %s did not register\n", kModuleName);
        if (UnloadDriver(moduleHandle) == 0)
            moduleHandle = nullptr;
        return 0;
    }
    if (qrbfax->QRBFAX_RegisterUniversalCallback)
        qrbfax->QRBFAX_RegisterUniversalCallback(UniversalFaxCallback);
    return 1;
}

extern "C" int MakeSureFaxDriverUnloaded(void)
{
    if (engine && qrbfax && qrbfax->QRBFAX_class1_delete)
        qrbfax->QRBFAX_class1_delete(engine);
    engine = nullptr;
    if (!moduleHandle)
        return 0;
    const int result = UnloadDriver(moduleHandle);
    if (result == 0)
        moduleHandle = nullptr;
    return result;
}

int32_t STRM_FAX_DP_Create(uint32_t mode, uint32_t)
{
    speakerControl = sreg(SREG_SPEAKER_MODE);
    previousOperation = 1;
    receiveEndedWithoutCarrier = 0;
    if (!qrbfax || !moduleHandle) {
        LoadSpecificDriver(DRIVER_INDEX_FAX);
        if (!qrbfax || !moduleHandle) {
            printk(KERN_WARNING "cvmdm: cannot load the fax module %s\n", kModuleName);
            return -1;
        }
    }
    RegisterNecessaryDriver(DRIVER_INDEX_FAX);
    config.mode = mode;
    config.s7 = sreg(SREG_CARRIER_WAIT);
    FaxClass1Engine *created = qrbfax->QRBFAX_class1_create(engine, &config);
    if (!created)
        return -1; // the engine could not be made: no pump to run
    engine = created;
    return 0;
}

int32_t STRM_FAX_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend)
{
    if (!engine || !qrbfax)
        return -1;
    *txCount = kBlock;
    if (commandInProgress) {
        *unitsReceived = 0;
        sysdep_memset(txSamples, 0, kBlock * sizeof(int16_t));
        return 0;
    }
    const int32_t result = qrbfax->QRBFAX_class1_progress(
        engine, static_cast<int16_t *>(rxSamples), static_cast<int16_t *>(txSamples),
        reinterpret_cast<uint8_t *>(rxUnits), reinterpret_cast<uint8_t *>(txUnits), rxCount,
        txCount, unitsReceived, unitsToSend);
    *rxCount = kBlock;
    return result;
}

void STRM_FAX_DP_Delete(void)
{
    if (engine && qrbfax)
        qrbfax->QRBFAX_class1_delete(engine);
    engine = nullptr;
    RegisterUnnecessaryDriver(DRIVER_INDEX_FAX);
    UnloadSpecificDriver(DRIVER_INDEX_FAX);
}

int32_t STRM_FAX_MonitorFax(int32_t status)
{
    STRM_SREG_ReportDataPumpStatus(static_cast<uint32_t>(status));
    int32_t result = 1;
    uint32_t code = 0;
    if (status == FAX_CLASS1_NO_CARRIER || status == FAX_CLASS1_ERROR_NO_CARRIER)
        receiveEndedWithoutCarrier = previousOperation == OP_RH;
    else if (status != FAX_CLASS1_NO_MESSAGE)
        receiveEndedWithoutCarrier = 0;
    switch (status) {
    case 0:
        return 1;
    case 1:
        code = STRM_STREAM_FAX_DONE;
        break;
    case 3:
        code = STRM_STREAM_FAX_COMPLETE;
        break;
    case 4:
        code = STRM_STREAM_FAX_FAILURE;
        break;
    case 5:
        code = STRM_STREAM_FAX_ANSWER;
        result = -1;
        break;
    case 6:
        code = STRM_STREAM_FAX_CONNECT;
        break;
    case 7:
        code = STRM_STREAM_FAX_CARRIER_LOST;
        break;
    case 8:
        code = STRM_STREAM_FAX_DATA_END;
        break;
    default: // 2 and anything unknown
        code = STRM_STREAM_FAX_ANSWER;
        break;
    }
    reportStreamState(code);
    return result;
}

int32_t STRM_FAX_FaxClass1(uint32_t operation, uintptr_t argument)
{
    const int32_t command = commandCode(operation);
    if (command < 0 || !engine || !qrbfax)
        return -1;
    // A second RH after one that heard no carrier, with nothing received
    // and no carrier, would wait for a frame that cannot come.  After a
    // frame's OK the next RH is taken: more frames may follow on the
    // carrier (a DIS behind a CSI).
    if (operation == OP_RH && previousOperation == OP_RH && receiveEndedWithoutCarrier &&
        IsQueueEmpty(&Que[STRM_Q_RX_DATA]) && SmgrStatus.streamState != STRM_STREAM_FAX_CONNECT) {
        previousOperation = operation;
        return -1;
    }
    previousOperation = operation;
    receiveEndedWithoutCarrier = 0;
    if ((operation == OP_TM || operation == OP_RM) && speakerControl != kSpeakerOnDuringData)
        HW_SetProp(STRM_HWPROP_SPEAKER, 0);

    unsigned char area[FLOAT_SAVE_AREA_SIZE];
    const unsigned int token = FloatPrefix(area);
    commandInProgress = 1;
    const int32_t result =
        qrbfax->QRBFAX_class1_command(engine, static_cast<uint32_t>(command), argument);
    commandInProgress = 0;
    FloatSuffix(token, area);
    // The engine answers 1 once it has taken the command; its outcome
    // comes later, as the result codes of its progress calls.
    return result < 0 ? -1 : 0;
}
