// The simulated modem card.
#include "simcard.h"

#include "linux24/kernel.h"
#include "pexan_card.h"

// Plays a modem card in software, paced by the clock instead of by hardware. A kernel timer adds
// up elapsed microseconds, and when a period falls due it schedules a tasklet, which moves one
// period of samples between the rings and the simulated line and then calls the client. OnStart
// must succeed before Enable, because it sets the period length and entry counts that the later
// steps divide by. The control functions at the end act on one global card and keep line and
// buffer settings for a card not yet built.
extern "C" unsigned int sysdep_get_utime(void);

namespace
{

const int kEntries = 32;
const uint32_t kMaxPeriodSamples = 192;
// Room for 32 of the longest periods OnStart accepts, in 16-bit stereo: 32 * 192 * 4 = 24576
// bytes.
const uint32_t kRingBytes = kEntries * kMaxPeriodSamples * 4;
const int kLoopPeriods = 40;
const int kHookLog = 256;

int16_t sineTable[1024];

// Turns a point around the circle in integer steps and stores its height, so entry 256 is the
// crest and entry 512 is back near zero.
void buildSine()
{
    // Rotation by 2 pi / 1024 in 2^30 fixed point.
    const int64_t c = 1073721611, s = 6588356;
    int64_t x = 1LL << 30, y = 0;
    for (int i = 0; i < 1024; ++i) {
        sineTable[i] = (int16_t)(y >> 15);
        int64_t nx = (x * c - y * s) >> 30;
        int64_t ny = (x * s + y * c) >> 30;
        x = nx;
        y = ny;
    }
}

class tSimCard : public VModemLine
{
  public:
    tSimCard() : VModemLine(0)
    {
        init_timer(&m_timer);
        m_timer.function = &tSimCard::tick;
        m_timer.data = (unsigned long)this;
        tasklet_init(&m_tasklet, &tSimCard::bottomHalf, (unsigned long)this);
        m_start = sysdep_get_utime();
    }
    ~tSimCard() override { halt(); }

    uintptr_t GetProp(uint32_t n) override
    {
        switch (n) {
        case 0:
            return 0x4 | (m_odd ? 0x4000 : 0);
        case 7:
            return 8000;
        default:
            return VModemLine::GetProp(n);
        }
    }

    int32_t OnVirtualIRET(uint32_t, uint32_t) override { return 0; }
    int32_t OnHardwareInterrupt(uint32_t, uint32_t) override { return 0; }
    int32_t IoControl(QRBUSBEXCHANGE *) override { return 0; }
    int32_t GetTransferBuffers(void *&rx, uint32_t &rxBytes, void *&tx, uint32_t &txBytes) override
    {
        rx = m_rx;
        tx = m_tx;
        // 1000 bytes do not divide into periods: 160 mono samples take 320 bytes, which leaves 40
        // over. The arrays behind the pointers keep their full size.
        rxBytes = m_odd ? 1000 : kRingBytes;
        txBytes = m_odd ? 1000 : kRingBytes;
        return 1;
    }
    int32_t SetModemInputGain(int32_t) override { return 1; }
    int32_t SetModemAttenuation(int32_t) override { return 1; }
    int32_t SetAudioSource(int32_t) override { return 1; }
    int32_t SetAudioInVolume(int32_t) override { return 1; }
    int32_t SetAudioOutVolume(int32_t) override { return 1; }

    int32_t SetHookOn(int32_t state) override
    {
        // Only changes are logged, and the log stops when full; the base class gets the state
        // either way.
        if (state != m_hookState && m_hookCount < kHookLog) {
            m_hooks[m_hookCount][0] = (sysdep_get_utime() - m_start) / 1000;
            m_hooks[m_hookCount][1] = (uint32_t)state;
            ++m_hookCount;
        }
        return VModemLine::SetHookOn(state);
    }

    int32_t OnStart(tagPEXANINFOSTRUCT *info) override
    {
        // A zero period is refused here because the entry counts below divide by it.
        if (info->rxRate != info->txRate || (info->rxRate != 8000 && info->rxRate != 9600) ||
            !info->rxPeriodSamples || info->rxPeriodSamples > kMaxPeriodSamples)
            return 0;
        m_rxFrame = (info->flags & kPexanRxMono) ? 2 : 4;
        m_txFrame = (info->flags & kPexanTxMono) ? 2 : 4;
        m_samples = info->rxPeriodSamples;
        // For example, 160 mono samples at 8000 Hz make 320-byte entries, so a 24576-byte buffer
        // holds 76 of them and a period lasts 20000 microseconds.
        m_rxEntries = info->rxBufferBytes / (m_samples * m_rxFrame);
        m_txEntries = info->txBufferBytes / (m_samples * m_txFrame);
        m_periodUs = m_samples * 1000000ull / info->rxRate;
        m_rate = info->rxRate;
        __builtin_memset(m_rx, 0, sizeof m_rx);
        __builtin_memset(m_tx, 0, sizeof m_tx);
        __builtin_memset(m_loop, 0, sizeof m_loop);
        return VModemLine::OnStart(info);
    }

    int32_t Enable(tagPEXANINFOSTRUCT *info) override
    {
        // The counts are zero before a successful OnStart, or when a buffer is shorter than one
        // period; runLine takes a remainder by both.
        if (!m_rxEntries || !m_txEntries)
            return 0;
        m_period = 0;
        m_elapsedUs = 0;
        m_last = sysdep_get_utime();
        m_phase = 0;
        m_streaming = 1;
        mod_timer(&m_timer, jiffies + 1);
        return VModemLine::Enable(info);
    }

    void OnStop() override { halt(); }

    void halt()
    {
        // The flag goes first, so a tick that starts later returns without arming the timer again.
        // The timer goes before the tasklet because tick schedules it.
        m_streaming = 0;
        del_timer(&m_timer);
        tasklet_kill(&m_tasklet);
    }

    void requestReport(uint32_t flags)
    {
        unsigned long f;
        save_flags(f);
        cli();
        // bottomHalf fetches and clears this word, so the change is made with interrupts off. Two
        // rings requested before the tasklet runs arrive as one.
        m_reports |= flags;
        restore_flags(f);
        tasklet_schedule(&m_tasklet);
    }

    void setLine(int mode, int hz, int amplitude, int delay)
    {
        m_line = mode;
        m_toneHz = hz;
        m_amplitude = amplitude;
        // The loop has 40 slots and the current period is stored before it is read, so 39 is the
        // longest delay; 40 would hear the current period.
        m_delay = delay < 0 ? 0 : delay > kLoopPeriods - 1 ? kLoopPeriods - 1 : delay;
    }

    // The lowest bit is set because 0 means no stall.
    void stall(uint32_t ms) { m_stallUntil = (sysdep_get_utime() + ms * 1000) | 1; }

    int m_odd = 0;
    uint32_t m_hooks[kHookLog][2];
    int m_hookCount = 0;
    uint32_t m_handed = 0, m_missed = 0;

  private:
    static void tick(unsigned long self)
    {
        tSimCard *c = reinterpret_cast<tSimCard *>(self);
        if (!c->m_streaming)
            return;
        unsigned int now = sysdep_get_utime();
        // The unsigned difference stays right when the microsecond counter wraps, and the 64-bit
        // sum goes on growing.
        c->m_elapsedUs += now - c->m_last;
        c->m_last = now;
        // Time still adds up during a stall, so 300 ms at 20 ms a period leaves about 15 periods
        // due, which bottomHalf reports as missed. The signed difference allows for counter wrap.
        if (c->m_stallUntil && (int32_t)(now - c->m_stallUntil) < 0) {
            mod_timer(&c->m_timer, jiffies + 1);
            return;
        }
        c->m_stallUntil = 0;
        if (c->m_elapsedUs / c->m_periodUs > c->m_period)
            tasklet_schedule(&c->m_tasklet);
        mod_timer(&c->m_timer, jiffies + 1);
    }

    static void bottomHalf(unsigned long self)
    {
        tSimCard *c = reinterpret_cast<tSimCard *>(self);
        unsigned long f;
        save_flags(f);
        cli();
        uint32_t reports = c->m_reports;
        c->m_reports = 0;
        restore_flags(f);
        if (c->m_client) {
            // A ring that arrives while m_ringEnable is off is dropped, as the request word is
            // already cleared. Reports go out even when the card is not streaming.
            if ((reports & kPexanRing) && c->m_ringEnable)
                c->m_client->OnInterrupt(0, kPexanRing);
            if (reports & (kPexanLineAbsent | kPexanLineAbsentAlt))
                c->m_client->OnInterrupt(0, reports & (kPexanLineAbsent | kPexanLineAbsentAlt));
        }
        if (!c->m_streaming)
            return;
        // With 70000 microseconds elapsed, 20000 per period and one period done, 3 - 1 = 2 are
        // due. A run scheduled just for a report may find none.
        uint64_t due = c->m_elapsedUs / c->m_periodUs - c->m_period;
        // The line still runs for lost periods, which brings m_period level with the clock.
        // m_missed counts the occasion, not the periods.
        if (due > 5) {
            // The client cannot catch up: the periods are lost.
            for (uint64_t i = 0; i < due; ++i)
                c->runLine();
            ++c->m_missed;
            if (c->m_client)
                c->m_client->OnInterrupt(0, kPexanPeriodsMissed);
            return;
        }
        // The flag is read before each period, so a stop during the client's handler ends the
        // loop.
        for (uint64_t i = 0; i < due && c->m_streaming; ++i) {
            c->runLine();
            ++c->m_handed;
            c->CallClientPTCHandler(0);
        }
    }

    // One period on the line: the transmit entry goes out (into the loop),
    // the receive entry comes in.
    void runLine()
    {
        uint32_t k = (uint32_t)m_period++;
        const int16_t *tx =
            reinterpret_cast<const int16_t *>(m_tx + (k % m_txEntries) * m_samples * m_txFrame);
        int16_t *loop = m_loop[k % kLoopPeriods];
        // Steps count 16-bit samples per frame: a stereo transmit entry gives its first channel to
        // the loop, and a stereo receive entry gets the same value in both.
        uint32_t txStep = m_txFrame / 2, rxStep = m_rxFrame / 2;
        for (uint32_t i = 0; i < m_samples; ++i)
            loop[i] = tx[i * txStep];
        int16_t *rx = reinterpret_cast<int16_t *>(m_rx + (k % m_rxEntries) * m_samples * m_rxFrame);
        // Until m_delay periods have passed there is nothing to hear and the loop-back gives
        // silence. With delay 2, period 5 hears slot 3.
        const int16_t *heard = k >= (uint32_t)m_delay ? m_loop[(k - m_delay) % kLoopPeriods] : 0;
        for (uint32_t i = 0; i < m_samples; ++i) {
            int16_t v = 0;
            if (m_line == kSimLoopBack && heard)
                v = heard[i];
            else if (m_line == kSimTone) {
                // The top ten bits of the phase pick the table entry. 1000 Hz at 8000 Hz adds 2^29
                // per sample, or 128 entries, so a cycle takes 8 samples; the phase carries over
                // between periods.
                v = (int16_t)((int32_t)sineTable[(m_phase >> 22) & 1023] * m_amplitude / 32767);
                m_phase += (uint32_t)(((uint64_t)m_toneHz << 32) / m_rate);
            }
            for (uint32_t ch = 0; ch < rxStep; ++ch)
                rx[i * rxStep + ch] = v;
        }
    }

    timer_list m_timer;
    tasklet_struct m_tasklet;
    volatile int m_streaming = 0;
    unsigned int m_start, m_last = 0;
    uint64_t m_elapsedUs = 0, m_period = 0, m_periodUs = 20000;
    uint32_t m_samples = 160, m_rxFrame = 2, m_txFrame = 4, m_rxEntries = 0, m_txEntries = 0;
    uint32_t m_rate = 8000;
    uint32_t m_reports = 0;
    unsigned int m_stallUntil = 0;
    int m_line = kSimSilence, m_toneHz = 1000, m_amplitude = 10000, m_delay = 2;
    uint32_t m_phase = 0;
    uint8_t m_rx[kRingBytes];
    uint8_t m_tx[kRingBytes];
    int16_t m_loop[kLoopPeriods][kMaxPeriodSamples];
};

tSimCard *card;
int pendingOdd;
int lineMode = kSimSilence, lineHz = 1000, lineAmplitude = 10000, lineDelay = 2;

} // namespace

int simcard_start(void)
{
    if (card)
        return 0;
    buildSine();
    card = new tSimCard;
    if (!card)
        return -ENOMEM;
    // Set before registration, so the settings are in place when the modem core first gets the
    // card.
    card->m_odd = pendingOdd;
    card->setLine(lineMode, lineHz, lineAmplitude, lineDelay);
    int r = register_pexan_card(card);
    if (r) {
        delete card;
        card = nullptr;
    }
    return r;
}

void simcard_stop(void)
{
    if (!card)
        return;
    // Timer and tasklet are stopped before the card is unregistered and freed, as both hold a raw
    // pointer to it.
    card->halt();
    unregister_pexan_card(card);
    delete card;
    card = nullptr;
}

void simcard_set_line(int mode, int toneHz, int amplitude, int delayPeriods)
{
    lineMode = mode;
    lineHz = toneHz;
    lineAmplitude = amplitude;
    lineDelay = delayPeriods;
    if (card)
        card->setLine(mode, toneHz, amplitude, delayPeriods);
}

void simcard_odd_buffers(int on)
{
    pendingOdd = on;
    if (card)
        card->m_odd = on;
}

void simcard_ring(void)
{
    if (card)
        card->requestReport(kPexanRing);
}

void simcard_line_report(uint32_t flags)
{
    // Other bits are masked off, so this call cannot raise a ring.
    if (card)
        card->requestReport(flags & (kPexanLineAbsent | kPexanLineAbsentAlt));
}

int simcard_hooks(uint32_t *pairs, int max)
{
    if (!card)
        return 0;
    for (int i = 0; i < card->m_hookCount && i < max; ++i) {
        pairs[2 * i] = card->m_hooks[i][0];
        pairs[2 * i + 1] = card->m_hooks[i][1];
    }
    // Answers the full count even when max cut the copy short; pairs needs room for two words per
    // copied entry.
    return card->m_hookCount;
}

void simcard_stall(uint32_t ms)
{
    if (card)
        card->stall(ms);
}

uint32_t simcard_periods(void)
{
    return card ? card->m_handed : 0;
}

uint32_t simcard_missed(void)
{
    return card ? card->m_missed : 0;
}
