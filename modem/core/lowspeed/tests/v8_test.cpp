// The V.8 negotiation: our caller against our answerer on the same samples,
// the sequences each sends, the JM's reduction and the report, the status
// codes and their time-outs, and the filters at their response points.
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/v8_tables.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this; the far end is spawned with our own environment
// through it.
extern char **environ;

namespace
{

// The host is booted afresh for each test and shut down after it. The two negotiations below are
// not part of the fixture and keep their contents from test to test, so each run starts with
// v8_init.
class V8 : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

// Kept outside the helpers so that a test can still read the report after the run returns. The
// next run on the same side initialises it again, so a report has to be read before that.
V8Negotiation caller, answerer;

struct Exchange {
    std::vector<int> callerCodes, answererCodes;
    // Index of the first block that returned V8_STATUS_DONE; -1 if none did.
    int callerDone = -1, answererDone = -1; // block of code 10
};

// Both sides in blocks of `block` samples, each hearing the other's last
// block attenuated by `lossDb`.
Exchange exchange(const V8Config &c, const V8Config &a, int blocks, int block = 160,
                  double lossDb = 0)
{
    Exchange e;
    EXPECT_EQ(v8_init(&caller, V8_ROLE_CALLER, &c), 0);
    EXPECT_EQ(v8_init(&answerer, V8_ROLE_ANSWERER, &a), 0);
    // A loss in dB as an amplitude factor: 10 dB gives 10^(-10/20), about 0.316.
    const float g = float(std::pow(10.0, -lossDb / 20));
    std::vector<float> toCaller(block, 0), toAnswerer(block, 0), out(block);
    for (int b = 0; b < blocks; ++b) {
        // Works on a copy, as v8_main takes a writable input and may filter it in place.
        std::vector<float> in = toCaller;
        const int cc = v8_main(&caller, in.data(), out.data(), block, V8_ROLE_CALLER);
        for (int i = 0; i < block; ++i)
            toAnswerer[i] = out[i] * g;
        in = toAnswerer;
        const int ac = v8_main(&answerer, in.data(), out.data(), block, V8_ROLE_ANSWERER);
        for (int i = 0; i < block; ++i)
            toCaller[i] = out[i] * g;
        e.callerCodes.push_back(cc);
        e.answererCodes.push_back(ac);
        if (cc == V8_STATUS_DONE && e.callerDone < 0)
            e.callerDone = b;
        if (ac == V8_STATUS_DONE && e.answererDone < 0)
            e.answererDone = b;
    }
    return e;
}

V8Config defaults()
{
    V8Config c;
    v8_set_default_params(&c);
    return c;
}

TEST_F(V8, OurCallerAndAnswererAgree)
{
    // 400 blocks of 160 samples are 8 s of line time at 8000 samples/s.
    const Exchange e = exchange(defaults(), defaults(), 400);
    EXPECT_GE(e.callerDone, 0);
    EXPECT_GE(e.answererDone, 0);
    const uint32_t *r = v8_get_report(&caller);
    EXPECT_EQ(std::vector<uint32_t>(r, r + V8_REPORT_WORDS),
              (std::vector<uint32_t>{1, 1, 1, 0, 1, 1, 0}));
    r = v8_get_report(&answerer);
    EXPECT_EQ(std::vector<uint32_t>(r, r + V8_REPORT_WORDS),
              (std::vector<uint32_t>{1, 1, 1, 0, 1, 1, 0}));
    uint8_t cf = 0, mod = 0;
    v8_get_information(&answerer, V8_ROLE_ANSWERER, &cf, &mod);
    EXPECT_EQ(cf, 0xC1);
    EXPECT_EQ(mod, 0x45);
}

// spandsp's V.8 in its own process (tests/v8_farend.cpp), in lock step.
class Farend
{
  public:
    Farend(bool calling, unsigned modulations, double lossDb)
    {
        // Close-on-exec keeps the pipes' original descriptors out of the child; the copies made by
        // dup2 below lose the flag and survive. Were the child to inherit in[1], it would hold its
        // own standard input open, never see its end, and finish() would wait for ever.
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        const std::string mods = std::to_string(modulations), loss = std::to_string(lossDb);
        const char *argv[] = {V8_FAREND, calling ? "call" : "answer", mods.c_str(), loss.c_str(),
                              nullptr};
        // posix_spawn returns an error number instead of setting errno, so 0 is success. The
        // strings behind argv are locals that live until the constructor ends, which is long
        // enough.
        ok_ = posix_spawn(&pid_, V8_FAREND, &fa, nullptr, const_cast<char **>(argv), environ) == 0;
        posix_spawn_file_actions_destroy(&fa);
        // The child's ends are closed here so that the child holds the last writers: the reads in
        // finish() then come to an end of file when it exits.
        close(in[0]);
        close(out[1]);
        close(err[1]);
        toFar_ = in[1];
        fromFar_ = out[0];
        err_ = err[0];
    }
    ~Farend() { finish(); }
    // Gives the far end our block, answers its own.
    bool step(const int16_t *ours, int16_t *theirs)
    {
        // The order is fixed by the far end, which reads a whole block before it writes one;
        // reading first would leave both sides waiting. After a failed spawn nothing is touched
        // and the step fails.
        return ok_ && io(toFar_, const_cast<int16_t *>(ours), true) && io(fromFar_, theirs, false);
    }
    // The far end's result line, after it ended.
    std::string finish()
    {
        // toFar_ doubles as the mark that there is something to wind up. It is set to -1 at once,
        // so the destructor's second call, or one after pipes that could not be made, just returns
        // the stored text.
        if (toFar_ >= 0) {
            // End of file on its standard input is what makes the far end leave its loop and exit.
            close(toFar_);
            toFar_ = -1;
            char buf[512];
            ssize_t n;
            // Drained to the end before waitpid, so the child cannot be stuck on a full pipe while
            // we wait for it.
            while ((n = read(err_, buf, sizeof buf)) > 0)
                result_.append(buf, size_t(n));
            close(fromFar_);
            close(err_);
            int status;
            waitpid(pid_, &status, 0);
        }
        return result_;
    }

  private:
    static bool io(int fd, int16_t *block, bool writing)
    {
        char *p = reinterpret_cast<char *>(block);
        size_t left = 160 * sizeof(int16_t);
        // A pipe may pass fewer bytes than asked, so this repeats until all 320 bytes of the block
        // are through. End of file counts as a failure, like an error.
        while (left) {
            const ssize_t k = writing ? write(fd, p, left) : read(fd, p, left);
            if (k <= 0)
                return false;
            p += k;
            left -= size_t(k);
        }
        return true;
    }
    pid_t pid_ = -1;
    bool ok_ = false;
    int toFar_ = -1, fromFar_ = -1, err_ = -1;
    std::string result_;
};

struct FarRun {
    std::vector<int> codes;
    std::string far;
    int done = -1;
};

// Our side in `role` against spandsp for `blocks` blocks of 160; our
// amplitude 1 goes out as 3200.
FarRun againstSpandsp(uint32_t role, const V8Config &ours, unsigned theirModulations, int blocks,
                      double lossDb = 0)
{
    FarRun r;
    // Chosen by the role's truth value, which needs V8_ROLE_CALLER to be 0.
    V8Negotiation *v = role ? &answerer : &caller;
    EXPECT_EQ(v8_init(v, role, &ours), 0);
    // The far end takes the opposite part. It applies the loss to what it hears and g below
    // applies it to what we hear, so each direction is attenuated once.
    Farend far(role == V8_ROLE_ANSWERER, theirModulations, lossDb);
    std::vector<float> in(160, 0), out(160);
    // Our first block hears silence, as the far end has not answered yet.
    int16_t sent[160], heard[160] = {};
    const float g = float(std::pow(10.0, -lossDb / 20));
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < 160; ++i)
            in[i] = heard[i] * g / 32767.0f;
        const int code = v8_main(v, in.data(), out.data(), 160, role);
        r.codes.push_back(code);
        if (code == V8_STATUS_DONE && r.done < 0)
            r.done = b;
        for (int i = 0; i < 160; ++i)
            sent[i] = int16_t(std::lrint(out[i] * 3200));
        // ADD_FAILURE does not leave the function, so after the break finish() still collects the
        // far end's text and reaps the process.
        if (!far.step(sent, heard)) {
            ADD_FAILURE() << "the far end stopped";
            break;
        }
    }
    r.far = far.finish();
    return r;
}

// The far end writes a line per result, so the wanted one is searched for. Without it the answer
// is all ones, which equals none of the masks the tests expect.
unsigned farModulations(const std::string &far)
{
    // The line of the negotiated call (status 2).
    const size_t at = far.find("status 2 ");
    unsigned m = 0;
    if (at == std::string::npos ||
        std::sscanf(far.c_str() + at, "status 2 modulations %u", &m) != 1)
        return ~0u;
    return m;
}

// Copies the words out, so that the result stays valid when the negotiation is used again.
std::vector<uint32_t> report(V8Negotiation *v)
{
    const uint32_t *r = v8_get_report(v);
    return std::vector<uint32_t>(r, r + V8_REPORT_WORDS);
}

// spandsp's modulation bits (its v8.h clashes with ours).
const unsigned V8_MOD_V21 = 1u << 1, V8_MOD_V22 = 1u << 2, V8_MOD_V23 = 1u << 4,
               V8_MOD_V32 = 1u << 9, V8_MOD_V34 = 1u << 11;
const unsigned kAll = V8_MOD_V21 | V8_MOD_V22 | V8_MOD_V23 | V8_MOD_V32 | V8_MOD_V34;

// Our report's words for a mask of spandsp's bits.
std::vector<uint32_t> reportOf(unsigned m)
{
    // Words 3 and 6 have no spandsp bit here and stay 0. For example V8_MOD_V22 | V8_MOD_V21,
    // which is 6, gives {0, 0, 1, 0, 0, 1, 0}.
    return {m & V8_MOD_V34 ? 1u : 0u,
            m & V8_MOD_V32 ? 1u : 0u,
            m & V8_MOD_V22 ? 1u : 0u,
            0u,
            m & V8_MOD_V23 ? 1u : 0u,
            m & V8_MOD_V21 ? 1u : 0u,
            0u};
}

TEST_F(V8, SpandspAnswersOurCaller)
{
    const struct {
        unsigned theirs;
        double loss;
    } cases[] = {{kAll, 0}, {kAll, 10}, {V8_MOD_V22 | V8_MOD_V21, 0}};
    // What spandsp is told to offer does not change the expectation: even in the last case, with
    // two modulations, its result is to show all five from our CM.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theirs);
        SCOPED_TRACE(c.loss);
        const FarRun r = againstSpandsp(V8_ROLE_CALLER, defaults(), c.theirs, 500, c.loss);
        EXPECT_GE(r.done, 0);
        // It read our CM's modulations, and its JM (which carries what it
        // read) is our report.
        EXPECT_EQ(farModulations(r.far), kAll) << r.far;
        EXPECT_EQ(report(&caller), reportOf(farModulations(r.far)));
    }
}

TEST_F(V8, OurAnswererAnswersSpandsp)
{
    const struct {
        unsigned cm;
        std::vector<uint32_t> report;
        double loss;
    } cases[] = {
        {kAll, {1, 1, 1, 0, 1, 1, 0}, 0},
        {kAll, {1, 1, 1, 0, 1, 1, 0}, 10},
        {kAll & ~V8_MOD_V34, {0, 1, 1, 0, 1, 1, 0}, 0},
        {V8_MOD_V21, {0, 0, 0, 0, 0, 1, 0}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cm);
        SCOPED_TRACE(c.loss);
        const FarRun r = againstSpandsp(V8_ROLE_ANSWERER, defaults(), c.cm, 500, c.loss);
        EXPECT_GE(r.done, 0);
        EXPECT_EQ(report(&answerer), c.report);
        // Our JM lacks what its CM lacked: spandsp reads the JM's modes.
        EXPECT_EQ(farModulations(r.far), c.cm) << r.far;
    }
}

// Gain of a filter at f (the quadrature pairs: of I + jQ).
double gain(const float *h, int taps, double f)
{
    std::complex<double> s = 0;
    for (int k = 0; k < taps; ++k)
        s += double(h[k]) * std::polar(1.0, -2 * M_PI * f * k / 8000);
    return std::abs(s);
}
double pairGain(const float *c, const float *q, int taps, double f)
{
    // Amplitude of sqrt(I^2 + Q^2) for a unit sine, over its phases.
    double sum = 0;
    // The 16 starting phases, π/8 apart, cover one full turn. The pair's output varies somewhat
    // with the phase of the sine, and the mean evens that out.
    for (int p = 0; p < 16; ++p) {
        double i = 0, qq = 0;
        for (int k = 0; k < taps; ++k) {
            const double x = std::sin(2 * M_PI * f * (taps - 1 - k) / 8000 + p * M_PI / 8);
            i += c[k] * x;
            qq += q[k] * x;
        }
        sum += std::sqrt(i * i + qq * qq);
    }
    return sum / 16;
}

TEST_F(V8, FiltersMeetTheirResponses)
{
    // The low channel has to pass 980 and 1180 Hz and stop the upper tones; the high one does the
    // reverse and must also pass ANSam's 2100 Hz.
    const float *low = v8_low_channel_filter, *high = v8_high_channel_filter;
    EXPECT_NEAR(gain(low, 41, 980), 0.9, 0.12);
    EXPECT_NEAR(gain(low, 41, 1180), 1.0, 0.06);
    EXPECT_LT(gain(low, 41, 1650), 0.15);
    EXPECT_LT(gain(low, 41, 1850), 0.03);
    EXPECT_LT(gain(low, 41, 2100), 0.03);
    EXPECT_NEAR(gain(high, 41, 1650), 0.85, 0.12);
    EXPECT_NEAR(gain(high, 41, 1850), 1.0, 0.06);
    EXPECT_NEAR(gain(high, 41, 2100), 1.0, 0.06);
    EXPECT_LT(gain(high, 41, 980), 0.03);
    EXPECT_LT(gain(high, 41, 1180), 0.06);
    EXPECT_NEAR(pairGain(ansam_filter1_coef, ansam_filter2_coef, 41, 2100), 0.5, 0.02);
    EXPECT_NEAR(pairGain(ansam_filter1_coef, ansam_filter2_coef, 41, 1850), 0.12, 0.04);
    const struct {
        const float *c, *q;
        double centre, neighbour;
    } pairs[] = {{cm_filter1_coef, cm_filter2_coef, 980, 1180},
                 {cm_filter3_coef, cm_filter4_coef, 1180, 980},
                 {jm_filter1_coef, jm_filter2_coef, 1650, 1850},
                 {jm_filter3_coef, jm_filter4_coef, 1850, 1650}};
    // The 40 taps span 5 ms, one and a half bits at 300 bit/s, so the neighbouring tone 200 Hz
    // away is not nulled: 10.5 against 4.7 is a margin of about 7 dB.
    for (const auto &p : pairs) {
        SCOPED_TRACE(p.centre);
        EXPECT_NEAR(pairGain(p.c, p.q, 40, p.centre), 10.5, 0.6);
        EXPECT_NEAR(pairGain(p.c, p.q, 40, p.neighbour), 4.7, 0.6);
    }
}

// A sequence of octets as we send them (preamble, synchronisation, octets)
// over FSK at 300 bit/s, `times` over.
std::vector<float> fsk(const std::vector<std::vector<int>> &sequences, double mark, double space)
{
    // Each sequence opens with ten ones, then six zeros and four ones. An octet takes ten bits: a
    // start 0, eight data bits with the least significant first, and a stop 1. So 0x45 goes out as
    // 0 10100010 1.
    std::vector<int> bits;
    for (const auto &octets : sequences) {
        for (int i = 0; i < 10; ++i)
            bits.push_back(1);
        for (int i = 0; i < 10; ++i)
            bits.push_back(i < 6 ? 0 : 1);
        for (int o : octets) {
            bits.push_back(0);
            for (int b = 0; b < 8; ++b)
                bits.push_back((o >> b) & 1);
            bits.push_back(1);
        }
    }
    std::vector<float> x;
    double phase = 0;
    // A bit lasts 8000/300 = 80/3 samples. Dividing the running index in integers gives bits of
    // 27, 27 and 26 samples in turn, with no drift, and the bound keeps n * 3 / 80 below
    // bits.size().
    for (size_t n = 0; n < bits.size() * 80 / 3; ++n) {
        const int bit = bits[n * 3 / 80];
        // The phase runs on across bit changes, so the tone switches without jumps.
        phase += 2 * M_PI * (bit ? mark : space) / 8000;
        x.push_back(float(std::sin(phase)));
    }
    return x;
}

struct AnswererRun {
    std::vector<int> codes;
    // Stays -1 if no JM was sent.
    int jmAt = -1; // the first block of code 2
};

// Our answerer hearing `cm` (after its silence and the start of ANSam),
// in blocks of 40.
AnswererRun answererHears(const std::vector<float> &cm, int calls)
{
    AnswererRun r;
    V8Config c = defaults();
    EXPECT_EQ(v8_init(&answerer, V8_ROLE_ANSWERER, &c), 0);
    std::vector<float> in(40), out(40);
    for (int b = 0; b < calls; ++b) {
        for (int i = 0; i < 40; ++i) {
            // The CM begins at sample 4000, which is call 100 or 500 ms; before it and after its
            // end the line is silent. ANSam starts in call 50, so it has then been running for
            // about 250 ms.
            const long n = long(b) * 40 + i - 4000;
            in[i] = n >= 0 && n < long(cm.size()) ? cm[size_t(n)] : 0;
        }
        const int code = v8_main(&answerer, in.data(), out.data(), 40, V8_ROLE_ANSWERER);
        r.codes.push_back(code);
        if (code == V8_STATUS_SENDING_JM && r.jmAt < 0)
            r.jmAt = b;
    }
    return r;
}

TEST_F(V8, TheAnswererReadsModulationOctetsOnlyWithTheirMarker)
{
    // Under the mask 0x38 the octets 0x13, 0x12 and 0x94 all give 0x10, V.8's form of an extension
    // octet, while 0x2A gives 0x28. Bit 0x40 of the first modulation octet carries V.34, hence the
    // 1 for 0x45 and the 0 for 0x05.
    const struct {
        const char *name;
        std::vector<int> cm;
        std::vector<uint32_t> report;
    } cases[] = {
        {"all", {0xC1, 0x45, 0x13, 0x94, 0x2A, 0x0D}, {1, 1, 1, 0, 1, 1, 0}},
        // The protocols octet after octet 1 is no modulation octet.
        {"protocols second", {0xC1, 0x45, 0x2A, 0x0D}, {1, 0, 0, 0, 0, 0, 0}},
        // Octet 3 without its marker.
        {"no third", {0xC1, 0x05, 0x12, 0x2A, 0x0D}, {0, 0, 1, 0, 0, 0, 0}},
        // Octet 1 without its tag: nothing.
        {"no tag", {0xC1, 0x2A, 0x13, 0x94}, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const AnswererRun r = answererHears(fsk({c.cm, c.cm, c.cm}, 980, 1180), 400);
        // A JM is expected in all four cases, even where the report comes out empty.
        EXPECT_GE(r.jmAt, 0);
        EXPECT_EQ(report(&answerer), c.report);
    }
}

TEST_F(V8, SequencesAreConfirmedOnlyWhenLongAndRepeated)
{
    // The two differ just in bit 0x40 of the second octet, the one for V.34.
    const std::vector<int> a = {0xC1, 0x45, 0x13, 0x94}, b = {0xC1, 0x05, 0x13, 0x94};
    const AnswererRun same = answererHears(fsk({a, a, a, a}, 980, 1180), 400);
    // A sequence counts once it has been heard twice running. The first run is confirmed at the
    // end of the second a; here a, b does not match and confirmation waits for the second b, one
    // sequence later. That is 60 bits or 1600 samples, so 40 calls.
    const AnswererRun differing = answererHears(fsk({a, b, b, b}, 980, 1180), 400);
    ASSERT_GE(same.jmAt, 0);
    ASSERT_GE(differing.jmAt, 0);
    // One CM of 60 bits lasts 200 ms: five blocks of 40 samples each 5 ms.
    EXPECT_NEAR(differing.jmAt - same.jmAt, 40, 2);
    // Reads the state left by the latest run, so this has to stand after the differing run and
    // before the next one.
    EXPECT_EQ(report(&answerer)[V8_REPORT_V34], 0u); // b was confirmed
    // One octet is too short to be confirmed.
    const AnswererRun shortOne =
        answererHears(fsk({{0x45}, {0x45}, {0x45}, {0x45}}, 980, 1180), 400);
    EXPECT_EQ(shortOne.jmAt, -1);
}

TEST_F(V8, TimeoutsGiveTheirCodes)
{
    // Caller without ANSam: 5 for 2400 calls of 40 samples, then 8.
    V8Config c = defaults();
    ASSERT_EQ(v8_init(&caller, V8_ROLE_CALLER, &c), 0);
    std::vector<float> in(40, 0), out(40);
    // 2400 calls of 40 samples are 12 s; the ten calls beyond check that the time-out code
    // persists.
    for (int i = 0; i < 2410; ++i) {
        const int code = v8_main(&caller, in.data(), out.data(), 40, V8_ROLE_CALLER);
        ASSERT_EQ(code, i < 2400 ? V8_STATUS_WAITING_ANSAM : V8_STATUS_NO_ANSAM) << i;
    }
    // Answerer without CM: silence for 2001 samples, ANSam for 1400 calls, then 3.
    const AnswererRun nothing = answererHears({}, 1500);
    int first1 = -1;
    for (size_t i = 0; i < nothing.codes.size(); ++i)
        if (nothing.codes[i] == V8_STATUS_SENDING_ANSAM && first1 < 0)
            first1 = int(i);
    // Calls 0 to 49 cover 2000 samples, so the silence's 2001st falls into call 50.
    EXPECT_EQ(first1, 50);
    EXPECT_EQ(nothing.codes[size_t(first1 + 1399)], V8_STATUS_SENDING_ANSAM);
    EXPECT_EQ(nothing.codes[size_t(first1 + 1400)], V8_STATUS_NO_CM);
    // Answerer with a CM and no CJ: JM for 1400 calls, then 4; also through
    // 10 dB of loss.
    for (double loss : {0.0, 10.0}) {
        const std::vector<int> octets = {0xC1, 0x45, 0x13, 0x94};
        std::vector<float> cm = fsk({octets, octets, octets}, 980, 1180);
        for (float &x : cm)
            x *= float(std::pow(10, -loss / 20));
        // The CM starts at call 100 and its second copy ends 80 calls later, so JM begins near
        // call 180. The last index read below is then about 1580, within the 1600 codes; a longer
        // CM would need more calls.
        const AnswererRun r = answererHears(cm, 1600);
        ASSERT_GE(r.jmAt, 0);
        EXPECT_EQ(r.codes[size_t(r.jmAt + 1399)], V8_STATUS_SENDING_JM);
        EXPECT_EQ(r.codes[size_t(r.jmAt + 1400)], V8_STATUS_NO_CJ);
    }
}

TEST_F(V8, ABlockTooLongOrOfTheOtherRoleIsNotProcessed)
{
    V8Config c = defaults();
    ASSERT_EQ(v8_init(&answerer, V8_ROLE_ANSWERER, &c), 0);
    std::vector<float> in(300, 0.5f), out(300, 7.0f);
    // An ordinary block also returns 0 this early, during the opening silence. The return value
    // alone therefore does not show that a block was refused, and the checks below look at the
    // buffers.
    EXPECT_EQ(v8_main(&answerer, in.data(), out.data(), 40, V8_ROLE_ANSWERER), 0);
    // Filled again because the accepted block may have been filtered in place.
    in.assign(300, 0.5f);
    EXPECT_EQ(v8_main(&answerer, in.data(), out.data(), 257, V8_ROLE_ANSWERER), 0);
    EXPECT_EQ(in[0], 0.5f); // not filtered
    EXPECT_EQ(out[299], 7.0f);
    // The length is acceptable here and the role is not the one given to v8_init. The input needs
    // no refill, as the refused block before left it alone.
    EXPECT_EQ(v8_main(&answerer, in.data(), out.data(), 40, V8_ROLE_CALLER), 0);
    EXPECT_EQ(in[0], 0.5f);
}

} // namespace
