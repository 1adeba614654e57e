// Scripted low-speed pumps (see fake_lowspeed_pumps.h).
#include "fake_lowspeed_pumps.h"

namespace fake_ls
{
Pump v22, v32, v23, b103, v21;
V22Config v22Config;
V32Config v32Config;
B103Config b103Config;
uint32_t v23Side, v23Config[V23_CFG_WORDS];
float v21Rate;
uint32_t v21Side;
V22Status v22Status;
int v22StatusReads;

void reset()
{
    v22 = v32 = v23 = b103 = v21 = Pump{};
    v22Config = V22Config{};
    v32Config = V32Config{};
    b103Config = B103Config{};
    // The side and configuration values set here stand until a create call overwrites them, so a
    // test can tell a V.23 or V.21 pump that was never created from one created with side 0.
    v23Side = 99;
    v23Config[0] = v23Config[1] = 0xDEAD;
    v21Rate = 0;
    v21Side = 99;
    v22Status = V22Status{};
    v22StatusReads = 0;
}
} // namespace fake_ls

namespace
{

// Any non-null address serves as the object: the adapters never look inside.
template <typename T> T *made(fake_ls::Pump &p)
{
    // A refused creation is counted too. The static object exists once per pump type, so repeated
    // creations of one type return the same address.
    ++p.creates;
    static char object;
    return p.refuse ? nullptr : reinterpret_cast<T *>(&object);
}

int32_t next(fake_ls::Pump &p)
{
    ++p.runs;
    // Past the end of the list the last status repeats: with statuses {1, 2} the runs return 1, 2,
    // 2 and so on. The list needs at least one entry.
    const int32_t s = p.statuses[p.at < p.statuses.size() ? p.at : p.statuses.size() - 1];
    ++p.at;
    return s;
}

} // namespace

using namespace fake_ls;

extern "C" {

V22Modem *V22_create(V22Modem *, const V22Config *configuration)
{
    // Copied by value, so a test can still read it when the caller's configuration is gone.
    v22Config = *configuration;
    return made<V22Modem>(v22);
}
int32_t V22_modem(V22Modem *, const uint32_t *, float *txSamples, const float *, uint32_t *,
                  uint32_t *txCount, uint32_t *rxCount)
{
    for (int i = 0; i < 160; ++i)
        txSamples[i] = kV22Sample;
    // Both counts are inputs here, and rxCount is then overwritten with the scripted number. On a
    // mismatch the return comes before next(), so the run is not counted and the script does not
    // advance, though the samples are already written.
    if (*txCount != 12 || *rxCount != 160)
        return 0xFF; // called with other counts than the pump takes
    *rxCount = v22.received;
    return next(v22);
}
void V22_status(V22Modem *, V22Status *status)
{
    ++v22StatusReads;
    *status = v22Status;
}
void V22_delete(V22Modem *)
{
    ++v22.deletes;
}

V32Modem *V32_create(V32Modem *, const V32Config *configuration, const char *)
{
    v32Config = *configuration;
    return made<V32Modem>(v32);
}
int32_t V32_modem(V32Modem *, const uint32_t *, float *, const float *, uint32_t *, uint32_t *,
                  uint32_t *rxCount)
{
    *rxCount = v32.received;
    return next(v32);
}
// Writes nothing, so the caller's status keeps what it held before the call.
void V32_status(V32Modem *, V32Status *) {}
void V32_control(V32Modem *, const V32Control *) {}
void V32_delete(V32Modem *)
{
    ++v32.deletes;
}

V23Modem *CreateV23Modem(V23Modem *, uint32_t side, const uint32_t *configuration)
{
    v23Side = side;
    v23Config[0] = configuration[0];
    v23Config[1] = configuration[1];
    return made<V23Modem>(v23);
}
int32_t V23ModemMain(V23Modem *, const uint32_t *txBits, uint32_t *txBitsUsed, float *, uint32_t,
                     const float *, uint32_t, uint32_t *, uint32_t *rxBitCount)
{
    *txBitsUsed = v23.at < v23.takes.size() ? v23.takes[v23.at] : v23.used;
    // The count comes from takes while that list lasts, then from used. It is read before next()
    // moves the shared index on, so takes[i] belongs to the same run as statuses[i]. txBits must
    // hold at least that many words.
    v23.taken.insert(v23.taken.end(), txBits, txBits + *txBitsUsed);
    *rxBitCount = v23.received;
    return next(v23);
}
void DeleteV23Modem(V23Modem *)
{
    ++v23.deletes;
}

B103Modem *B103_create(B103Modem *, const B103Config *configuration)
{
    b103Config = *configuration;
    return made<B103Modem>(b103);
}
int32_t B103_modem(B103Modem *, const uint32_t *, float *, const float *, uint32_t *, uint32_t *,
                   uint32_t *rxCount)
{
    *rxCount = b103.received;
    return next(b103);
}
void B103_delete(B103Modem *)
{
    ++b103.deletes;
}

V21Modem *V21_create(float sampleRate, uint32_t side)
{
    v21Rate = sampleRate;
    v21Side = side;
    return made<V21Modem>(v21);
}
int32_t V21_progress(V21Modem *, const float *, float *, uint32_t *, const uint32_t *, uint32_t,
                     uint32_t, uint32_t *rxBitCount, uint32_t *txBitCount)
{
    // Logged before the next line overwrites it: the caller passes in the number of bits it offers
    // and gets back the number used.
    v21.given.push_back(*txBitCount);
    *txBitCount = v21.used;
    *rxBitCount = v21.received;
    return next(v21);
}
void V21_delete(V21Modem *)
{
    ++v21.deletes;
}
}
