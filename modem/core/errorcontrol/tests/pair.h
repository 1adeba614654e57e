// Two engines, each over its own stream-layer double, driven block by
// block in the stream layer's calling order (main, tick, getbits, the
// line, main 3 or 1, putbits, tick) over a bit pipe per direction with a
// symbol width, symbols per 20 ms block, a delay and seeded bit errors.
#ifndef MEROVIA_MODEM_CORE_ERRORCONTROL_TESTS_PAIR_H
#define MEROVIA_MODEM_CORE_ERRORCONTROL_TESTS_PAIR_H

#include "errorcontrol/ec_engine.h"
#include "errorcontrol/tests/ec_double.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

struct EngineSide : EcDouble {
    EngineSide()
    {
        host.dceReceive = [](void *c, const uint32_t *words, uint32_t count) {
            dce_set_rx_data(&static_cast<EngineSide *>(static_cast<EcDouble *>(c))->engine, words,
                            count);
        };
        host.queueFree = [](void *c, EcQueue q) {
            EcDouble &d = *static_cast<EcDouble *>(c);
            return GetQueAvailableSize(q == EC_QUEUE_TO_DTE ? &d.toDte : &d.fromDte);
        };
        ec_engine_init(&engine, ec.get());
    }
    ~EngineSide() { V42VMI_delete(&engine); }

    EcEngine engine;
    uint32_t lastAnswer = 0;
    bool dataMode = false;
    bool started = false;
};

// Feeds the side's DTE queue from `data` on from `at` as far as it has
// room.
inline void feed_dte(EngineSide &s, const std::vector<uint8_t> &data, size_t &at)
{
    while (at < data.size()) {
        uint32_t room = GetQueAvailableSize(&s.fromDte);
        if (room == 0)
            break;
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(room, data.size() - at));
        PutQue(&s.fromDte, data.data() + at, n, 0);
        at += n;
    }
}

inline std::vector<uint8_t> random_bytes(size_t n, uint32_t seed)
{
    std::mt19937 r(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v)
        b = static_cast<uint8_t>(r());
    return v;
}

// An engine whose LAPM link is made, as after the XID exchange and SABME
// and UA (N401 256 and k 31 both ways unless its options say otherwise),
// with a 16-bit HDLC line at 8 bits a symbol.  `offer8` and `offer9` are
// added to options 8 and 9.
inline void make_lapm_link(EngineSide &s, bool originator, uint8_t offer8 = 0, uint8_t offer9 = 0)
{
    EcEngine *e = &s.engine;
    V42VMI_create(e, 14, 8, originator ? 0 : 1, 0, 500, 100);
    for (int i = 0; i < 20; ++i)
        e->OISregisters[i] = static_cast<uint8_t>(s.sregs[100 + i]);
    e->OISregisters[7] = static_cast<uint8_t>((originator ? 0x80 : 0) | 14);
    e->OISregisters[8] |= offer8;
    e->OISregisters[9] |= offer9;
    e->REQ_LINK = static_cast<uint8_t>(EC_REQ_EC | EC_REQ_LAPM |
                                       (originator ? EC_REQ_ORIGINATE : EC_REQ_ANSWER));
    init_v42_hand_shake(e);
    e->BMRregisters[EC_BMR_LINK] |= EC_LINK_LAPM | EC_LINK_ESTABLISHED;
    e->BMRregisters[EC_BMR_MODE] |= EC_MODE_LINE_HDLC;
    e->STATUS_BITS = EC_ST_LINK_UP;
    e->scm_main_phase = EC_PH_DATA;
    configure_dce(e, EC_IF_HDLC);
    e->lapm.started = 1;
    e->lapm.xid_rec = 1;
    e->lapm.lapm_established = 1;
}

// One direction of the line: symbols in, the same bits out after a delay,
// with independent errors at a set rate (the gap to the next hit drawn
// whole), and every symbol sent kept in `tap` when one is given.
struct BitPipe {
    uint32_t delay = 0; // symbols
    double errorRate = 0;
    std::mt19937 random{1};
    std::deque<uint32_t> symbols;
    std::vector<uint32_t> *tap = nullptr;
    uint64_t untilError = 0; // bits to pass before the next hit
    double drawnFor = 0;

    void carry(const uint32_t *in, uint32_t count, uint32_t width, uint32_t *out)
    {
        if (errorRate != drawnFor) {
            drawnFor = errorRate;
            next_gap();
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t s = in[i];
            if (tap)
                tap->push_back(s);
            if (errorRate > 0) {
                uint32_t left = width; // bits of this symbol still to pass
                while (untilError < left) {
                    left -= static_cast<uint32_t>(untilError) + 1;
                    s ^= 1u << left;
                    next_gap();
                }
                untilError -= left;
            }
            symbols.push_back(s);
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (symbols.size() > delay) {
                out[i] = symbols.front();
                symbols.pop_front();
            } else {
                out[i] = (1u << width) - 1; // marks
            }
        }
    }

  private:
    void next_gap()
    {
        untilError = errorRate > 0 ? std::geometric_distribution<uint64_t>(errorRate)(random) : 0;
    }
};

struct EnginePair {
    EngineSide a, b;
    BitPipe ab, ba;
    uint32_t width = 4;
    uint32_t perBlock = 12; // 600 baud
    uint32_t blocks = 0;

    // 28800 bit/s: 72 symbols of 8 bits a block, 40 and 33 symbols of
    // delay.
    void at_28800()
    {
        width = 8;
        perBlock = 72;
        ab.delay = 40;
        ba.delay = 33;
    }

    // A LAPM link in LAPM-only mode with 64-byte frames at 28800 bit/s;
    // false when the link is not made.
    bool lapm_link_64()
    {
        at_28800();
        for (EngineSide *s : {&a, &b}) {
            s->sregs[100] = (s->sregs[100] & ~7) | 4;
            s->sregs[101] = 0x49; // N401 64
        }
        create(14);
        return settle() && a.lastAnswer == V42VMI_MODE_LINK_UP &&
               b.lastAnswer == V42VMI_MODE_LINK_UP;
    }

    void create(uint32_t speedCode)
    {
        V42VMI_create(&a.engine, speedCode, width, 0, 0, 500, 100);
        V42VMI_create(&b.engine, speedCode, width, 1, 0, 500, 100);
    }

    // One 20 ms block on both sides; the pump reaches data mode at once.
    void block()
    {
        std::vector<uint32_t> ta(perBlock), tb(perBlock), ra(perBlock), rb(perBlock);
        EngineSide *sides[2] = {&a, &b};
        for (EngineSide *s : sides) {
            V42VMI_main(&s->engine, V42VMI_EV_RUN, nullptr);
            TCI_timer_10ms(&s->engine);
        }
        V42VMI_getbits(&a.engine, ta.data(), perBlock, 0);
        V42VMI_getbits(&b.engine, tb.data(), perBlock, 0);
        ab.carry(ta.data(), perBlock, width, rb.data());
        ba.carry(tb.data(), perBlock, width, ra.data());
        for (EngineSide *s : sides) {
            uint32_t type = s->started ? V42VMI_EV_RUN : V42VMI_EV_START_LINK;
            s->started = true;
            s->lastAnswer = V42VMI_main(&s->engine, type, nullptr);
        }
        V42VMI_putbits(&a.engine, ra.data(), perBlock, 0);
        V42VMI_putbits(&b.engine, rb.data(), perBlock, 0);
        for (EngineSide *s : sides)
            TCI_timer_10ms(&s->engine);
        ++blocks;
    }

    // Runs until neither side is still making its link (at most `limit`
    // blocks); false when one still is.
    bool settle(uint32_t limit = 3000)
    {
        for (uint32_t i = 0; i < limit; ++i) {
            block();
            if (a.lastAnswer != V42VMI_MODE_ESTABLISHING &&
                b.lastAnswer != V42VMI_MODE_ESTABLISHING)
                return true;
        }
        return false;
    }

    void run(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            block();
    }

    struct Exchange {
        std::vector<uint8_t> atA, atB; // what reached each side's DTE
        bool up = true;                // the link stayed up throughout
        uint32_t blocks = 0;
    };

    // Offers `toB` to a's DTE queue and `toA` to b's as they take them and
    // runs blocks until both have arrived, the link is released or `limit`
    // blocks have passed.
    Exchange exchange(const std::vector<uint8_t> &toB, const std::vector<uint8_t> &toA,
                      uint32_t limit)
    {
        Exchange x;
        size_t fedA = 0, fedB = 0;
        while (x.blocks < limit && x.up &&
               (x.atA.size() < toA.size() || x.atB.size() < toB.size())) {
            feed_dte(a, toB, fedA);
            feed_dte(b, toA, fedB);
            block();
            ++x.blocks;
            x.up = a.lastAnswer == V42VMI_MODE_LINK_UP && b.lastAnswer == V42VMI_MODE_LINK_UP;
            std::vector<uint8_t> inA = a.drainToDte(), inB = b.drainToDte();
            x.atA.insert(x.atA.end(), inA.begin(), inA.end());
            x.atB.insert(x.atB.end(), inB.begin(), inB.end());
        }
        return x;
    }
};

#endif
