/*
 * Backs an EcHost callback table with in-memory state, so that an EcModule can run without a
 * controller. The callbacks capture nothing and find their object through the context pointer,
 * which is the EcDouble itself. Bytes for the DTE and bytes typed by it pass through two real
 * queues, while controller texts, breaks and received line data are recorded for a test to
 * inspect. Queues and callbacks are set up before the module is built on them, and the module's
 * instances are deleted before the queues.
 */
#include "errorcontrol/tests/ec_double.h"

namespace
{

EcDouble &self(void *context)
{
    return *static_cast<EcDouble *>(context);
}

QueueDesc *queue_of(void *context, EcQueue queue)
{
    return queue == EC_QUEUE_TO_DTE ? &self(context).toDte : &self(context).fromDte;
}

// The controller's factory values for the registers the layers read, with
// the registry's overrides that a reset loads over them.
struct RegValue {
    unsigned reg;
    int value;
};
const RegValue kAfterReset[] = {
    {100, 198}, {101, 121}, {102, 141}, {103, 248}, {104, 128}, {105, 18},  {106, 144},
    {107, 14},  {108, 0},   {109, 127}, {110, 64},  {111, 12},  {112, 17},  {113, 19},
    {114, 17},  {115, 19},  {116, 43},  {117, 50},  {118, 20},  {119, 220}, {129, 3},
    {130, 0},   {131, 2},   {135, 100}, {136, 100}, {137, 12},  {141, 12},
};

} // namespace

EcDouble::EcDouble()
{
    // Registers that the table does not list read as 0.
    for (int &r : sregs)
        r = 0;
    for (const RegValue &v : kAfterReset)
        sregs[v.reg] = v.value;
    CreateQueue(&toDte, 1, 2048, nullptr);
    CreateQueue(&fromDte, 1, 2048, nullptr);
    host.context = this;
    host.getSRegister = [](void *c, unsigned reg) { return reg < 256 ? self(c).sregs[reg] : -1; };
    host.putSRegister = [](void *c, unsigned reg, int value) {
        // A write outside the 256 registers is dropped, yet still answers 1; a read there gives
        // -1.
        if (reg < 256)
            self(c).sregs[reg] = value;
        return 1;
    };
    host.selfModemId = [](void *c) { return self(c).modemId; };
    host.putQData = [](void *c, uint32_t, const uint8_t *data, uint32_t length) {
        self(c).controllerTexts.emplace_back(reinterpret_cast<const char *>(data), length);
        return static_cast<int>(length);
    };
    host.putQueue = [](void *c, EcQueue q, const uint8_t *data, uint32_t length) {
        uint32_t n = static_cast<uint32_t>(PutQue(queue_of(c, q), data, length, 0));
        // Counts what PutQue accepted, not what was offered, so break positions match bytes really
        // queued.
        if (q == EC_QUEUE_TO_DTE)
            self(c).toDteTotal += n;
        return n;
    };
    host.breakToDte = [](void *c) {
        EcDouble &d = self(c);
        // With 300 bytes put so far and 100 of them drained, this records {300, 200}.
        d.dteBreaks.push_back({d.toDteTotal, 2048 - GetQueAvailableSize(&d.toDte)});
    };
    host.getQueue = [](void *c, EcQueue q, uint8_t *buffer, uint32_t length) {
        return static_cast<uint32_t>(GetQue(queue_of(c, q), buffer, length, 1));
    };
    host.flushQueue = [](void *c, EcQueue q) { FlushQueue(queue_of(c, q)); };
    host.dceReceive = [](void *c, const uint32_t *words, uint32_t count) {
        EcDouble &d = self(c);
        if (!d.framed) {
            for (uint32_t i = 0; i < count; ++i)
                d.dceBytes.push_back(static_cast<uint8_t>(words[i]));
            return;
        }
        // Here count is a number of frames, not words: each frame is a length word followed by
        // that many words, one byte in each. With count 2, {2, a, b, 1, c} gives the frames {a, b}
        // and {c}.
        uint32_t at = 0;
        for (uint32_t f = 0; f < count; ++f) {
            uint32_t length = words[at++];
            std::vector<uint8_t> frame;
            for (uint32_t j = 0; j < length; ++j)
                frame.push_back(static_cast<uint8_t>(words[at++]));
            d.dceFrames.push_back(frame);
        }
    };
    ec = std::make_unique<EcModule>(&host);
}

EcDouble::~EcDouble()
{
    // VMI_delete needs the module record, which the unique_ptr frees only after this body has run.
    for (VmiHandle &h : ec->aVMIHandles)
        if (h.instance)
            VMI_delete(ec.get(), h.instance);
    DeleteQueue(&toDte);
    DeleteQueue(&fromDte);
}

std::vector<uint8_t> EcDouble::drainToDte()
{
    std::vector<uint8_t> out;
    uint8_t buffer[256];
    for (;;) {
        uint16_t n = GetQue(&toDte, buffer, sizeof buffer, 1);
        if (!n)
            break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

void EcDouble::typeFromDte(const std::vector<uint8_t> &bytes)
{
    PutQue(&fromDte, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
}
