// Our V.42bis codec on its own (the edge cases of its encoder and decoder,
// as one table) and inside a LAPM link between two engines at the default
// parameters (2048 codewords, strings of 34).
#include "errorcontrol/tests/line.h"
#include "errorcontrol/tests/v42bis_codec.h"

#include "linux24/host.h"

#include <functional>
#include <gtest/gtest.h>

namespace
{

class V42bis : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
};

// Every pair of bytes once (a de Bruijn sequence of order 2), cut short.
std::vector<uint8_t> all_pairs(size_t n)
{
    std::vector<uint8_t> out;
    for (int a = 0; a < 256 && out.size() < n; ++a) {
        out.push_back(static_cast<uint8_t>(a));
        for (int b = a + 1; b < 256 && out.size() < n; ++b) {
            out.push_back(static_cast<uint8_t>(a));
            out.push_back(static_cast<uint8_t>(b));
        }
    }
    out.resize(std::min(n, out.size()));
    return out;
}

// Random bytes from a four-letter alphabet: compressible all along.
std::vector<uint8_t> letters(size_t n, uint32_t seed)
{
    std::mt19937 r(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v)
        b = static_cast<uint8_t>('a' + r() % 4);
    return v;
}

struct Codeword {
    uint16_t value, bits;
};

// The codewords after the first ESC ECM of a stream whose escape
// character stays 0 (no 0 among the data), up to an ETM.
std::vector<Codeword> codewords(const std::vector<uint8_t> &s)
{
    size_t at = 0;
    while (at + 1 < s.size() && !(s[at] == 0 && s[at + 1] == V42BIS_ECM))
        ++at;
    std::vector<Codeword> out;
    uint32_t acc = 0, have = 0;
    uint16_t bits = 9;
    for (at += 2; at < s.size();) {
        while (have < bits && at < s.size()) {
            acc |= static_cast<uint32_t>(s[at++]) << have;
            have += 8;
        }
        if (have < bits)
            break;
        uint16_t cw = static_cast<uint16_t>(acc & ((1u << bits) - 1));
        acc >>= bits;
        have -= bits;
        out.push_back({cw, bits});
        if (cw == V42BIS_ETM)
            break;
        if (cw == V42BIS_FLUSH)
            acc = have = 0;
        if (cw == V42BIS_STEPUP)
            ++bits;
    }
    return out;
}

// Each entry of the encoder's tree (but the next to fill) sits in its
// parent's list of children, and no string is longer than `n7`.
std::string tree_fault(EcEngine *e, uint16_t n7)
{
    const EcV42bisTrees &t = e->trees;
    const EcV42bis &v = e->bis;
    for (uint16_t i = V42BIS_N6; i < V42BIS_N5; ++i)
        if (t.c_symbol[i] != i - V42BIS_N6 || t.c_parent[i] != 0)
            return "root " + std::to_string(i) + " changed";
    if (t.c_dependant[v.CC1])
        return "the next entry to fill has children";
    for (uint16_t i = V42BIS_N5; i < v.N2; ++i) {
        if (i == v.CC1)
            continue;
        uint16_t p = t.c_parent[i];
        bool found = false;
        for (uint16_t c = t.c_dependant[p]; c && !found; c = t.c_rbrother[c])
            found = c == i;
        if (!found)
            return "entry " + std::to_string(i) + " is not among its parent's children";
        uint32_t length = 0;
        for (uint16_t at = i; at && length <= n7; at = t.c_parent[at])
            ++length;
        if (length > n7)
            return "entry " + std::to_string(i) + " is longer than N7";
    }
    return "";
}

TEST_F(V42bis, EdgeCases)
{
    struct Case {
        const char *name;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"all-different pairs stay transparent",
         [] {
             BisCodec c(2048, 34);
             std::vector<uint8_t> data = all_pairs(8192);
             std::vector<uint8_t> out = c.encode(data);
             size_t escapes = 0;
             uint8_t esc = 0;
             for (uint8_t b : data)
                 if (b == esc) {
                     ++escapes;
                     esc = static_cast<uint8_t>(esc + 51);
                 }
             EXPECT_EQ(c.engine.bis.c_transparent, 1);
             EXPECT_EQ(out.size(), data.size() + escapes);
             EXPECT_EQ(first_difference(BisCodec(2048, 34).decode(out), data), "equal");
         }},
        {"a run goes compressed after more than 64 bytes with ESC ECM",
         [] {
             BisCodec c(2048, 34);
             std::vector<uint8_t> data(300, 'A');
             std::vector<uint8_t> out = c.encode(data);
             size_t k = 0;
             while (k < out.size() && out[k] == 'A')
                 ++k;
             ASSERT_LT(k + 1, out.size());
             EXPECT_EQ(out[k], 0); // the escape character
             EXPECT_EQ(out[k + 1], V42BIS_ECM);
             EXPECT_GE(k, 64u);
             EXPECT_LE(k, 64u + 12);
             EXPECT_EQ(c.engine.bis.c_transparent, 0);
             EXPECT_EQ(first_difference(BisCodec(2048, 34).decode(out), data), "equal");
         }},
        {"an escape byte goes out followed by EID and moves on by 51 both sides",
         [] {
             BisCodec c(2048, 34), d(2048, 34);
             std::vector<uint8_t> data = {0x00, 0x33, 0x33, 0x00, 0x66};
             std::vector<uint8_t> out = c.encode(data);
             EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 1, 0x33, 1, 0x33, 0x00, 0x66, 1}));
             EXPECT_EQ(d.decode(out), data);
             EXPECT_EQ(c.engine.bis.c_esc_char, 153);
             EXPECT_EQ(d.engine.bis.d_esc_char, 153);
         }},
        {"STEPUPs right before codewords 512 and 1024 with 2048, none with 512",
         [] {
             std::vector<uint8_t> data = letters(40000, 9);
             for (uint16_t p1 : {2048, 512}) {
                 SCOPED_TRACE(p1);
                 BisCodec c(p1, 34);
                 std::vector<Codeword> cws = codewords(c.encode(data));
                 ASSERT_GT(cws.size(), 2000u);
                 std::vector<size_t> stepups;
                 for (size_t i = 0; i < cws.size(); ++i) {
                     ASSERT_NE(cws[i].value, V42BIS_ETM) << i;
                     if (cws[i].value == V42BIS_STEPUP)
                         stepups.push_back(i);
                     else
                         EXPECT_LT(cws[i].value, 1u << (cws[i].bits - 1) << 1) << i;
                 }
                 if (p1 == 512) {
                     EXPECT_TRUE(stepups.empty());
                     continue;
                 }
                 ASSERT_EQ(stepups.size(), 2u);
                 for (size_t i = 0; i < stepups[0]; ++i)
                     EXPECT_LT(cws[i].value, 512u);
                 EXPECT_GE(cws[stepups[0] + 1].value, 512u);
                 for (size_t i = stepups[0] + 1; i < stepups[1]; ++i)
                     EXPECT_LT(cws[i].value, 1024u);
                 EXPECT_GE(cws[stepups[1] + 1].value, 1024u);
             }
         }},
        {"a full dictionary reuses leaves, never nodes with children",
         [] {
             for (uint16_t p1 : {512, 2048}) {
                 SCOPED_TRACE(p1);
                 BisCodec c(p1, 34);
                 std::vector<uint8_t> data = letters(p1 * 20, 10);
                 std::vector<uint8_t> out = c.encode(data);
                 EXPECT_EQ(tree_fault(&c.engine, 34), "");
                 EXPECT_EQ(first_difference(BisCodec(p1, 34).decode(out), data), "equal");
             }
             // Filling starts at 259 and the first reuse after the last
             // entry goes back to the lowest leaf from 259 on.
             BisCodec c(512, 34);
             EXPECT_EQ(c.engine.bis.CC1, 259);
             c.encode(letters(20000, 11));
             const EcV42bisTrees &t = c.engine.trees;
             uint16_t cc1 = c.engine.bis.CC1;
             EXPECT_GE(cc1, 259);
             EXPECT_EQ(t.c_dependant[cc1], 0);
         }},
        {"a flush, then a byte extending the flushed string adds no node",
         [] {
             BisCodec c(2048, 34), d(2048, 34);
             std::vector<uint8_t> data(300, 'A');
             std::vector<uint8_t> out = c.encode(data);
             EcV42bis &v = c.engine.bis;
             ASSERT_EQ(v.c_transparent, 0);
             EXPECT_EQ(v.flushing_coder_data, 1);
             EXPECT_EQ(v.c_bit_ptr, 0); // aligned to the octet
             const EcV42bisTrees &t = c.engine.trees;
             uint16_t child = 0;
             for (uint16_t n = t.c_dependant[v.nptr]; n; n = t.c_rbrother[n])
                 if (t.c_symbol[n] == 'A')
                     child = n;
             ASSERT_NE(child, 0);
             uint16_t cc1 = v.CC1;
             std::vector<uint8_t> more = c.encode({'A'});
             EXPECT_EQ(v.CC1, cc1);
             out.insert(out.end(), more.begin(), more.end());
             data.push_back('A');
             EXPECT_EQ(first_difference(d.decode(out), data), "equal");
         }},
        {"the decoder's next entry, and codewords it cannot have, give response 19",
         [] {
             struct Bad {
                 const char *name;
                 uint16_t p1;
                 std::vector<uint8_t> bytes; // after ESC ECM
             };
             const Bad bad[] = {
                 {"the next entry, 259", 2048, {0x03, 0x01}},
                 {"one above it before the dictionary filled", 2048, {0x2C, 0x01}}, // 300
                 {"a STEPUP beyond N1", 512, {0x02, 0x00}},
             };
             for (const Bad &b : bad) {
                 SCOPED_TRACE(b.name);
                 BisCodec d(b.p1, 34);
                 std::vector<uint8_t> in = {'x', 0x00, V42BIS_ECM};
                 in.insert(in.end(), b.bytes.begin(), b.bytes.end());
                 EXPECT_EQ(d.decode(in), std::vector<uint8_t>{'x'});
                 EXPECT_EQ(d.decodeErrors, 1u);
             }
         }},
        {"without DTE room or transmit-ring room the work waits and nothing is lost",
         [] {
             BisCodec c(2048, 34), d(2048, 34);
             std::vector<uint8_t> data = text_fixture();
             data.resize(4000);
             EcLapm &l = c.engine.lapm;
             l.tm_cnt_shadow = LAPM_TM_BYTES - V42BIS_TM_MARGIN; // as if unacknowledged
             size_t fed = 0;
             feed_dte(c, data, fed);
             uint32_t queued = c.emptyQueue - GetQueAvailableSize(&c.fromDte);
             v42bis(&c.engine);
             EXPECT_EQ(c.emptyQueue - GetQueAvailableSize(&c.fromDte), queued);
             EXPECT_EQ(c.engine.bis.comp_in_pntr_bak, nullptr);
             l.tm_cnt_shadow = 0;
             std::vector<uint8_t> out = c.encode({}); // what was queued
             std::vector<uint8_t> rest(data.begin() + static_cast<long>(fed), data.end());
             std::vector<uint8_t> more = c.encode(rest);
             out.insert(out.end(), more.begin(), more.end());
             // The far DTE leaves fewer than 128 bytes free: nothing is read.
             std::vector<uint8_t> filler(GetQueAvailableSize(&d.toDte) - 100, 'f');
             PutQue(&d.toDte, filler.data(), static_cast<uint32_t>(filler.size()), 0);
             EcLapm &r = d.engine.lapm;
             for (size_t i = 0; i < 100; ++i) {
                 r.RR_BUFFER[d.engine.RR_WRITE++] = out[i];
                 ++r.RR_CNT;
             }
             v42bis(&d.engine);
             EXPECT_EQ(r.RR_CNT, 100);
             std::vector<uint8_t> got = d.drainToDte();
             got.erase(got.begin(), got.begin() + static_cast<long>(filler.size()));
             std::vector<uint8_t> tail =
                 d.decode(std::vector<uint8_t>(out.begin() + 100, out.end()));
             got.insert(got.end(), tail.begin(), tail.end());
             EXPECT_EQ(first_difference(got, data), "equal");
         }},
        {"no string is longer than N7",
         [] {
             BisCodec c(1024, 6);
             std::vector<uint8_t> data(5000, 'Z');
             std::vector<uint8_t> run = letters(5000, 12);
             data.insert(data.end(), run.begin(), run.end());
             std::vector<uint8_t> out = c.encode(data);
             EXPECT_EQ(tree_fault(&c.engine, 6), "");
             EXPECT_EQ(first_difference(BisCodec(1024, 6).decode(out), data), "equal");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

// Two engines with every option at its default agree V.42bis (2048
// codewords, strings of 34) over LAPM at 28800 bit/s: 256 KB of text and
// of random bytes cross each way byte-exact with and without bit errors,
// text shows a compression gain in S132, and the statistics report LAPM
// with V.42bis.
TEST_F(V42bis, LinkAtDefaults)
{
    const size_t kBytes = 256 * 1024;
    std::vector<uint8_t> text;
    std::vector<uint8_t> fixture = text_fixture();
    while (text.size() < kBytes)
        text.insert(text.end(), fixture.begin(), fixture.end());
    text.resize(kBytes);
    struct Case {
        const char *name;
        double errorRate;
        bool isText;
    };
    const Case cases[] = {{"text", 0, true},
                          {"text at 1e-4", 1e-4, true},
                          {"random", 0, false},
                          {"random at 1e-4", 1e-4, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EnginePair p;
        p.at_28800();
        p.create(14);
        ASSERT_TRUE(p.settle());
        ASSERT_EQ(p.a.lastAnswer, 2u);
        ASSERT_EQ(p.a.engine.lapm.bis_accept, 1);
        ASSERT_EQ(p.b.engine.lapm.bis_accept, 1);
        EXPECT_EQ(GetV42BisOrV44CompressFunction(&p.a.engine), &v42bis);
        EXPECT_EQ(p.a.engine.bis.N2, 2048);
        EXPECT_EQ(p.a.engine.bis.N7, 34);
        p.ab.errorRate = p.ba.errorRate = c.errorRate;
        std::vector<uint8_t> toB = c.isText ? text : random_bytes(kBytes, 1);
        std::vector<uint8_t> toA = c.isText ? text : random_bytes(kBytes, 2);
        if (c.isText)
            std::reverse(toA.begin(), toA.end());
        EnginePair::Exchange x = p.exchange(toB, toA, 20000);
        EXPECT_TRUE(x.up) << "released after block " << x.blocks;
        EXPECT_EQ(first_difference(x.atB, toB), "equal");
        EXPECT_EQ(first_difference(x.atA, toA), "equal");
        if (c.isText) {
            EXPECT_GT(p.a.sregs[132], 0);
            EXPECT_LT(p.a.engine.last_nb_out, 1024);
        }
        for (EngineSide *s : {&p.a, &p.b}) {
            uint32_t record[138] = {};
            cmd_resp_to_host(&s->engine, EC_RSP_LINK_STATUS);
            CollectV42Statistics(&s->engine, record);
            EXPECT_EQ(record[EC_DIAG_PROTOCOL], 1u);
            EXPECT_EQ(record[EC_DIAG_COMPRESSION], 1u);
            EXPECT_EQ(record[EC_DIAG_DICTIONARY], 2048u);
        }
    }
}

// The originator offering one direction (S111 bits 2-3 = 1): only its
// transmit direction is compressed, the other moves as it is, and text
// crosses both ways byte-exact.
TEST_F(V42bis, OneDirectionCompressed)
{
    EnginePair p;
    p.at_28800();
    p.a.sregs[111] = (p.a.sregs[111] & ~0x0C) | 0x04;
    p.create(14);
    ASSERT_TRUE(p.settle());
    ASSERT_EQ(p.a.lastAnswer, 2u);
    EXPECT_EQ(p.a.engine.bis.p0, 1);
    EXPECT_EQ(p.b.engine.bis.p0, 2);
    EXPECT_EQ(p.a.sregs[126] >> 6, 1);
    EXPECT_EQ(p.b.sregs[126] >> 6, 2);
    std::vector<uint8_t> text = text_fixture();
    std::vector<uint8_t> toA(text.rbegin(), text.rend());
    EnginePair::Exchange x = p.exchange(text, toA, 5000);
    EXPECT_TRUE(x.up);
    EXPECT_EQ(first_difference(x.atB, text), "equal");
    EXPECT_EQ(first_difference(x.atA, toA), "equal");
    EXPECT_LT(p.a.engine.last_nb_out, 1024);      // a's encoder gained
    EXPECT_EQ(p.b.engine.bis.n_of_bytes_out, 0u); // b's never ran
}

// A break sent after the queued data over a compressed link (V.42bis or
// V.44) reaches the far DTE exactly behind those data, and what follows
// arrives whole.
TEST_F(V42bis, BreakAfterCompressedData)
{
    for (uint32_t v44 : {0u, uint32_t(V44_CFG_OFFER)}) {
        SCOPED_TRACE(v44 ? "V.44" : "V.42bis");
        EnginePair p;
        p.at_28800();
        for (EngineSide *s : {&p.a, &p.b})
            s->sregs[101] = (s->sregs[101] & ~0x07) | 0x01 | 4;
        V42VMI_create(&p.a.engine, 14, p.width, 0, v44, 500, 100);
        V42VMI_create(&p.b.engine, 14, p.width, 1, v44, 500, 100);
        ASSERT_TRUE(p.settle());
        ASSERT_EQ(p.b.engine.lapm.bis_accept, 1);
        ASSERT_EQ(p.b.engine.v44.info.active, v44 ? 1u : 0u);
        std::vector<uint8_t> text = text_fixture();
        std::vector<uint8_t> before(text.begin(), text.begin() + 3000),
            after(text.begin() + 3000, text.begin() + 5000);
        size_t fed = 0;
        for (int i = 0; i < 50 && (fed < before.size() || GetQueAvailableSize(&p.a.fromDte) < 2048);
             ++i) {
            feed_dte(p.a, before, fed);
            p.block();
        }
        TCI_dte_brk_rx(&p.a.engine, 30);
        p.run(50);
        fed = 0;
        std::vector<uint8_t> got;
        for (int i = 0; i < 400 && got.size() < before.size() + after.size(); ++i) {
            feed_dte(p.a, after, fed);
            p.block();
            std::vector<uint8_t> x = p.b.drainToDte();
            got.insert(got.end(), x.begin(), x.end());
        }
        std::vector<uint8_t> want = before;
        want.insert(want.end(), after.begin(), after.end());
        EXPECT_EQ(first_difference(got, want), "equal");
        ASSERT_EQ(p.b.dteBreaks.size(), 1u);
        EXPECT_EQ(p.b.dteBreaks[0].after, before.size());
    }
}

} // namespace
