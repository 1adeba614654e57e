/*
 * Answers the controller's QRBSTRM_ calls from one process-wide FakeStream, so a test sees them as
 * strings and chooses their results. CommInit stores the callback table and the modem id; nearly
 * all later entry points compare their id with it through record() before they touch the state. In
 * the other direction, line() and stream() call that table inside in_kernel, and play() spaces
 * such calls on the virtual clock. Until CommInit has run there is no table, and a notification
 * just returns -1. The functions at the end serve the layers beneath: two reach S-registers
 * through pModem, the rest return fixed values or do nothing.
 */
#include "controller/at/tests/fake_stream.h"

#include <algorithm>
#include <cstring>

#include "controller/at/modem.h"
#include "controller/at/tests/controller_kernel.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_services.h"

FakeStream &FakeStream::get()
{
    static FakeStream stream;
    return stream;
}

// Assigning over the singleton keeps its address, so a pointer from QRBSTRM_CommGetStatusPtr still
// refers to the live, now zeroed, record. The table becomes null again, which mutes notifications
// until the next CommInit.
void FakeStream::reset()
{
    *this = FakeStream();
}

std::vector<std::string> FakeStream::take_calls()
{
    std::vector<std::string> out;
    // The swap leaves `calls` empty, so the next take holds only what was recorded after this one.
    out.swap(calls);
    return out;
}

bool FakeStream::called(const std::string &call) const
{
    // The whole text must match: "CommSetHook 1" is found, "CommSetHook" alone is not. Nothing is
    // removed from the log.
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

int32_t FakeStream::line(uint32_t code, uint32_t argument)
{
    // Stays -1 when there is no table to call.
    int32_t r = -1;
    if (table)
        in_kernel([&] { r = table->LineNotification(id, code, argument); });
    return r;
}

int32_t FakeStream::stream(uint32_t code, uintptr_t argument)
{
    int32_t r = -1;
    // Only the low 32 bits of the argument reach the table.
    if (table)
        in_kernel([&] { r = table->StrmNotification(id, code, static_cast<uint32_t>(argument)); });
    return r;
}

void FakeStream::play(const std::vector<Event> &script)
{
    for (const Event &e : script) {
        // Delays add up: events with at_ms 100 and 50 are delivered 100 ms and 150 ms after the
        // start.
        clock_run_for(e.at_ms);
        if (e.kind == Line)
            line(e.code, static_cast<uint32_t>(e.argument));
        else
            stream(e.code, e.argument);
    }
}

namespace
{

FakeStream &fs()
{
    return FakeStream::get();
}

// Non-zero means the id is foreign; such a call leaves no trace in the log, and callers return
// before changing any state.
int32_t record(uint32_t id, std::string call)
{
    if (id != fs().id)
        return -1;
    fs().calls.push_back(std::move(call));
    return 0;
}

std::string with(const char *name, uint32_t a)
{
    return std::string(name) + " " + std::to_string(a);
}

void set_masks(uint32_t mask, uint32_t value)
{
    // Relies on four 32-bit words lying side by side from maskTxData on. Bit i selects word i, so
    // mask 5 sets words 0 and 2; bits above 3 are ignored.
    uint32_t *words = &fs().status.maskTxData;
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i))
            words[i] = value;
}

} // namespace

extern "C" {

int32_t QRB_INIT_Initialize(void)
{
    return 1;
}
int32_t QRB_INIT_Exit(void)
{
    return 1;
}
int32_t QRBSTRM_Get_Version(uint32_t id)
{
    return record(id, "Get_Version") ? -1 : 512;
}
int32_t QRBSTRM_CommInit(const QrbMdmData *data)
{
    fs().data = *data;
    // Only the pointer is kept, so the caller's table has to outlive the notifications. This entry
    // skips record() because it is the one that sets the id the others are checked against.
    fs().table = data->func;
    fs().id = data->modemId;
    // A std::string cannot be built from a null pointer, hence the empty text.
    fs().registry_path = data->registryPath ? data->registryPath : "";
    fs().inits++;
    fs().calls.push_back("CommInit");
    return 0;
}
int32_t QRBSTRM_CommOpen(uint32_t id)
{
    if (record(id, "CommOpen"))
        return -1;
    return fs().open_result;
}
int32_t QRBSTRM_CommClose(uint32_t id)
{
    return record(id, "CommClose");
}
int32_t QRBSTRM_CommSetSubmode(uint32_t id, uint32_t s)
{
    return record(id, with("CommSetSubmode", s));
}
int32_t QRBSTRM_CommStart(uint32_t id, uint32_t side)
{
    return record(id, with("CommStart", side));
}
int32_t QRBSTRM_CommSuspend(uint32_t id)
{
    return record(id, "CommSuspend");
}
int32_t QRBSTRM_CommResume(uint32_t id)
{
    return record(id, "CommResume");
}
int32_t QRBSTRM_CommCallEnable(uint32_t id, uint32_t mask)
{
    if (record(id, with("CommCallEnable", mask)))
        return -1;
    set_masks(mask, 1);
    return 0;
}
int32_t QRBSTRM_CommCallDisable(uint32_t id, uint32_t mask)
{
    if (record(id, with("CommCallDisable", mask)))
        return -1;
    // A refused disable is logged but leaves the mask words as they were.
    if (fs().call_disable_result != 0)
        return fs().call_disable_result;
    set_masks(mask, 0);
    return 0;
}
int32_t QRBSTRM_CommDial(uint32_t id, uint32_t mode, const char *dial)
{
    // A null dial string is logged as empty text, so the entry then ends in a space.
    return record(id, with("CommDial", mode) + " " + (dial ? dial : ""));
}
int32_t QRBSTRM_CommClearError(uint32_t id)
{
    return record(id, "CommClearError");
}
int32_t QRBSTRM_CommSetHook(uint32_t id, uint32_t onHook)
{
    if (record(id, with("CommSetHook", onHook)))
        return -1;
    // The log keeps the raw argument while the status holds 0 or 1: onHook 2 is logged as
    // "CommSetHook 2" and returns 1.
    fs().status.hook = onHook ? 1 : 0;
    return static_cast<int32_t>(fs().status.hook);
}
int32_t QRBSTRM_CommGetStatus(uint32_t id, void *buffer)
{
    if (record(id, "CommGetStatus"))
        return -1;
    // Copies a snapshot, so the buffer must hold a whole StreamStatus; QRBSTRM_CommGetStatusPtr
    // shows later changes too.
    std::memcpy(buffer, &fs().status, sizeof(StreamStatus));
    return 1;
}
StreamStatus *QRBSTRM_CommGetStatusPtr(uint32_t id)
{
    return record(id, "CommGetStatusPtr") ? nullptr : &fs().status;
}
int32_t QRBSTRM_CommEscape(uint32_t id, uint32_t type, uintptr_t argument)
{
    if (type == STRM_ESC_COUNTRY_NAME) {
        if (record(id, with("CommEscape", type)))
            return -1;
        auto *request = reinterpret_cast<StrmCountryNameRequest *>(argument);
        // Cut to the caller's length, terminator included: "USA" with length 3 arrives as "US".
        std::snprintf(request->buffer, request->length, "%s", fs().country.c_str());
        return 0;
    }
    if (type == STRM_ESC_CHECK_DIAL) {
        if (record(id, std::string("CheckDial ") + reinterpret_cast<const char *>(argument)))
            return -1;
        return fs().check_dial_result;
    }
    // A pointer argument appears here as a decimal address that can differ between runs, so tests
    // should match only the text before it.
    return record(id, with("CommEscape", type) + " " + std::to_string(argument));
}
int32_t QRBSTRM_FaxClass1(uint32_t id, uint32_t command, uintptr_t argument)
{
    if (record(id, with("FaxClass1", command) + " " + std::to_string(argument)))
        return -1;
    return fs().fax_result;
}
int32_t QRBSTRM_Voice(uint32_t id, uint32_t command, uintptr_t a1, uintptr_t a2, uintptr_t a3)
{
    if (record(id, with("Voice", command)))
        return -1;
    // The arguments are kept as raw values outside the log text; whatever they point to still
    // belongs to the caller.
    fs().voice_args.push_back({command, a1, a2, a3});
    return fs().voice_result;
}
int32_t QRBSTRM_V8(uint32_t id, uint32_t kind, const void *settings)
{
    if (record(id, with("V8", kind)))
        return -1;
    if (kind == 1 && settings)
        fs().v8 = *static_cast<const StrmV8Settings *>(settings);
    return 0;
}
int32_t QRBSTRM_V80(uint32_t id)
{
    return record(id, "V80");
}
int32_t QRBSTRM_V25(uint32_t id)
{
    return record(id, "V25");
}
int32_t QRBSTRM_GenericService(uint32_t id, uint32_t type, StrmGenericRequest *request)
{
    if (record(id, with("GenericService", type)))
        return -1;
    if (type == STRM_GS_SET_PROPERTY && request != nullptr) {
        // Stored before the result is chosen, so the value changes even when set_property_result
        // reports a failure.
        fs().properties[request->property] = request->value;
        return fs().set_property_result;
    }
    if (type != STRM_GS_GET_PROPERTY || request == nullptr)
        return -1;
    // find() rather than [] keeps a query from creating the property; an unknown one returns -1
    // and leaves request->value alone.
    auto it = fs().properties.find(request->property);
    if (it == fs().properties.end())
        return -1;
    request->value = it->second;
    return 0;
}
uint32_t StrmGetSelfModemId(void)
{
    return fs().id;
}
uint32_t STRM_bSlaveModemMode(void)
{
    return 0;
}
uint32_t STRM_bModemBoosterCapsNeeded(void)
{
    return 0;
}

// What the layers beneath the stream layer call back into it: the
// controller's registers of modem 0 (as the stream layer passes them on),
// no hardware, and handlers of events the scripted layer never fires.
int QRBMDM_GetSRegister(int modem, unsigned short reg)
{
    // The range is checked before pModem is indexed; a number outside 0 to 3 or an empty slot
    // reads as -1, and a write to it returns 1.
    clModem *m = modem >= 0 && modem < 4 ? pModem[modem] : nullptr;
    return m ? m->GetSRegister(reg) : -1;
}
int QRBMDM_PutSRegister(int modem, unsigned short reg, int value)
{
    clModem *m = modem >= 0 && modem < 4 ? pModem[modem] : nullptr;
    return m ? m->PutSRegister(reg, (unsigned)value) : 1;
}
uintptr_t HW_GetProp(unsigned int)
{
    return 0;
}
int HW_SetProp(unsigned int, uintptr_t)
{
    return 0;
}
void DataPumpReplacementHandler(void *) {}
void Stream_LineStateNotificationHandler(void *) {}
void ActivateTimerHandler(void *) {}
void STRM_CALL_Clear(void *) {}
// No fax module, K56flex or test-pump module or V.90 pump behind the
// scripted stream layer.
int LoadK56(void)
{
    return 0;
}
int MakeSureK56Unloaded(void)
{
    return 0;
}
int LoadV90(void)
{
    return 0;
}
int MakeSureV90Unloaded(void)
{
    return 0;
}
int LoadFaxDriver(void)
{
    return 0;
}
int MakeSureFaxDriverUnloaded(void)
{
    return 0;
}
int LoadTest(void)
{
    return 0;
}
int MakeSureTestUnloaded(void)
{
    return 0;
}
}
