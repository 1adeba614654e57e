// Digital far ends on the exchange: a scripted PC on its line and a far end
// that speaks G.711 octets over a number's trunk, and hwexchange's trunk
// text.
#include "hw/exchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <spandsp.h>
}

namespace
{

constexpr int kBlock = 160;
// The PC lifts its receiver at sample 8000, the start of block 50, so block 100 (sample 16000, 2
// s) leaves 50 blocks for the call to join before a test looks at any sample.
constexpr int kJoinedBlock = 100; // the PC has answered by then

// A PC's line: answers the far end's call at 1 s, sends `send`, records
// what it hears.
struct Pc : hw::LineParty {
    std::vector<int16_t> send, heard;
    // Runs on across blocks, so it is the exchange time in samples since the line's first block.
    // The samples in heard have the same index, which for_joined relies on.
    size_t pos = 0;
    bool block(const hw::LineBlock &in, hw::LineReply &out) override
    {
        const size_t n = in.audio.size();
        out.audio.assign(n, 0);
        out.offhook.assign(n, 0);
        for (size_t i = 0; i < n; ++i, ++pos) {
            // The hook is given per sample and goes off at 1 s whether or not the line rings. A
            // far end has to call before then for this to count as an answer.
            out.offhook[i] = pos >= 8000;
            if (pos < send.size())
                out.audio[i] = send[pos];
        }
        heard.insert(heard.end(), in.audio.begin(), in.audio.end());
        return true;
    }
};

// A digital far end run by a thread: `reply` sends its records for each
// block; octets it hears are kept by exchange time.
class DigitalFarEnd
{
  public:
    using Reply = std::function<void(DigitalFarEnd &, int block)>;
    DigitalFarEnd(const std::string &path, Reply reply) : reply_(std::move(reply))
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, path.c_str());
        connected = ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        // Started last, because loop() uses fd_ and reply_ at once. If the connect failed, the
        // first recv fails too and the loop ends, so the destructor can still join the thread.
        thread_ = std::thread([this] { loop(); });
    }
    // The shutdown wakes a recv blocked in loop(); without it the join could wait for a record
    // that does not come. The descriptor is closed after the join, so the thread cannot read from
    // a number that has been given to another file.
    ~DigitalFarEnd()
    {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    void send(uint16_t type, uint16_t count, const void *data = nullptr, size_t bytes = 0)
    {
        // A record is two 16-bit words in the host's byte order, then the payload. The count is in
        // the record's own unit, samples for AUDIO and bytes for OCTETS, which is why the size in
        // bytes is a separate argument. MSG_NOSIGNAL makes a write to a closed connection an error
        // instead of a SIGPIPE that would end the test process.
        uint16_t h[2] = {type, count};
        ::send(fd_, h, 4, MSG_NOSIGNAL);
        if (bytes)
            ::send(fd_, data, bytes, MSG_NOSIGNAL);
    }
    void octets(const std::vector<uint8_t> &o)
    {
        send(hw::kOctets, uint16_t(o.size()), o.data(), o.size());
    }
    bool connected = false;
    std::vector<uint8_t> heard;
    std::vector<uint16_t> data_types; // AUDIO or OCTETS, per block

  private:
    void loop()
    {
        // One reply goes out for each block that comes in, so the far end follows the exchange's
        // clock and needs no timer. Block number times 160 is then the exchange time of the
        // block's first sample.
        int block = 0;
        for (;;) {
            uint16_t h[2];
            if (::recv(fd_, h, 4, MSG_WAITALL) != 4)
                return;
            // Other records are taken as a bare header. A payload behind one would be read as the
            // next header.
            if (h[0] != hw::kAudio && h[0] != hw::kOctets)
                continue;
            // The count is in samples for AUDIO and in bytes for OCTETS: 160 means 320 bytes in
            // the first case and 160 in the second.
            const size_t bytes = h[0] == hw::kAudio ? h[1] * 2u : h[1];
            std::vector<uint8_t> in(bytes);
            if (::recv(fd_, in.data(), bytes, MSG_WAITALL) != ssize_t(bytes))
                return;
            data_types.push_back(h[0]);
            // An AUDIO block adds one zero per sample, so that an index into heard stays the
            // exchange time: after one AUDIO block, the first octet of block 1 is still at
            // heard[160].
            if (h[0] == hw::kOctets)
                heard.insert(heard.end(), in.begin(), in.end());
            else
                heard.insert(heard.end(), bytes / 2, 0);
            reply_(*this, block++);
        }
    }
    int fd_ = -1;
    Reply reply_;
    std::thread thread_;
};

std::string socket_path(const char *name)
{
    // The process id keeps test programs running side by side apart, and the name keeps the
    // sockets within one program apart.
    return "/tmp/hwdig-" + std::to_string(::getpid()) + "-" + name;
}

// The far end's octet at exchange time t once the call is joined.
using Pattern = std::function<uint8_t(uint64_t t)>;

struct Call {
    std::vector<int16_t> pc_heard;
    std::vector<uint8_t> farend_heard;
    std::vector<uint16_t> farend_types;
    std::vector<std::string> log;
};

// The far end declares itself u-law digital, calls the PC and, once
// joined, sends `pattern`; the PC sends `pc_send`.
Call run_call(const std::string &trunk, const Pattern &pattern,
              const std::vector<int16_t> &pc_send = {}, int blocks = 160)
{
    hw::ExchangeOptions o;
    o.seed = 5;
    hw::Exchange ex(o);
    Pc pc;
    pc.send = pc_send;
    ex.add_line("301", &pc);
    std::string error, path = socket_path("call");
    // The third argument is the number that the far end's CALL rings, since the CALL record itself
    // carries none.
    EXPECT_TRUE(ex.add_farend("900", path, "301", error)) << error;
    hw::TrunkSettings s;
    EXPECT_TRUE(hw::parse_trunk_settings(trunk, s, error)) << error;
    // Set before the far end connects, because its DIGITAL record is checked against the trunk's
    // law as soon as it arrives.
    EXPECT_TRUE(ex.set_trunk("900", s, error)) << error;
    Call c;
    {
        DigitalFarEnd fe(path, [&](DigitalFarEnd &f, int block) {
            std::vector<uint8_t> out(kBlock, 0xFF);
            // DIGITAL has to come before the first octets, as OCTETS from a far end still taken as
            // analogue get it dropped. Law 0 is u-law and 1 is A-law.
            if (block == 0) {
                const uint8_t law = 0;
                f.send(hw::kDigital, 1, &law, 1);
                f.send(hw::kCall, 0);
            }
            // Until block 100 the far end sends 0xFF, u-law silence. From then on the pattern is
            // asked by exchange time, so a test can work out the octet for any sample without
            // knowing the block: block 100, i = 5 is t = 16005.
            if (block >= kJoinedBlock)
                for (int i = 0; i < kBlock; ++i)
                    out[size_t(i)] = pattern(uint64_t(block) * kBlock + uint64_t(i));
            f.octets(out);
        });
        EXPECT_TRUE(fe.connected);
        ex.run_blocks(blocks);
        c.farend_heard = fe.heard;
        c.farend_types = fe.data_types;
    }
    ::unlink(path.c_str());
    c.pc_heard = pc.heard;
    c.log = ex.log();
    return c;
}

bool logged(const std::vector<std::string> &log, const std::string &text)
{
    // A substring search, because the log lines begin with a time.
    for (const std::string &l : log)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

uint8_t all_octets(uint64_t t)
{
    // Wraps at 256, so each of the 256 octets comes up once in every 256 samples, that is within
    // two blocks.
    return uint8_t(t);
}

// What the far end sent at t reaches the PC one block later.
template <typename F> void for_joined(const Call &c, F check)
{
    // Starts at t = 101 * 160 = 16160, which holds what was sent at 16000, the first pattern
    // octet. The last block is left out. With 160 blocks that makes 9280 samples; with too short a
    // recording the check does not run at all, so a test that needs it to run has to count.
    for (size_t t = size_t(kJoinedBlock + 1) * kBlock; t + kBlock < c.pc_heard.size(); ++t)
        check(t - kBlock, c.pc_heard[t]);
}

TEST(DigitalExchange, ACleanTrunkDeliversTheOctetsDecodings)
{
    const Call c = run_call("law=mu", all_octets);
    // Asserted first, since without a joined call the comparisons below would fail thousands of
    // times and hide the cause.
    ASSERT_TRUE(logged(c.log, "900 digital"));
    ASSERT_TRUE(logged(c.log, "900-301 joined"));
    int checked = 0;
    for_joined(c, [&](uint64_t t, int16_t heard) {
        EXPECT_EQ(ulaw_to_linear(all_octets(t)), heard) << t;
        ++checked;
    });
    // Guards against a loop that compared nothing; a full run gives 9280.
    EXPECT_GT(checked, 5000);
    // AUDIO before DIGITAL, OCTETS from the next block on.
    ASSERT_GT(c.farend_types.size(), 2u);
    // Block 0 goes out before the far end's DIGITAL can have been read, so it is still AUDIO.
    EXPECT_EQ(hw::kAudio, c.farend_types[0]);
    for (size_t b = 1; b < c.farend_types.size(); ++b)
        EXPECT_EQ(hw::kOctets, c.farend_types[b]) << b;
}

TEST(DigitalExchange, NoCallJoinedGivesTheIdleOctet)
{
    // A digital far end that calls no one hears the idle octet.
    for (const char *law : {"law=mu", "law=a"}) {
        hw::ExchangeOptions o;
        hw::Exchange ex(o);
        std::string error, path = socket_path("idle");
        ASSERT_TRUE(ex.add_farend("900", path, "", error)) << error;
        hw::TrunkSettings s;
        ASSERT_TRUE(hw::parse_trunk_settings(law, s, error));
        ASSERT_TRUE(ex.set_trunk("900", s, error));
        // Index 4 is the first letter after "law=": 'm' gives code 0, 'a' gives code 1.
        const uint8_t code = law[4] == 'a' ? 1 : 0;
        std::vector<uint8_t> heard;
        {
            DigitalFarEnd fe(path, [code](DigitalFarEnd &f, int block) {
                if (block == 0)
                    f.send(hw::kDigital, 1, &code, 1);
                // 0x42 is neither law's idle octet, so the far end's own octets coming back to it
                // would show.
                f.octets(std::vector<uint8_t>(kBlock, 0x42));
            });
            ex.run_blocks(10);
            heard = fe.heard;
        }
        ::unlink(path.c_str());
        ASSERT_EQ(size_t(10 * kBlock), heard.size());
        // Skips block 0, which came as AUDIO and is recorded as zeros. A-law idles at 0xD5 and
        // u-law at 0xFF.
        for (size_t i = kBlock; i < heard.size(); ++i)
            ASSERT_EQ(code ? 0xD5 : 0xFF, heard[i]) << law << " " << i;
    }
}

TEST(DigitalExchange, APcCannotBeDigital)
{
    hw::ExchangeOptions o;
    hw::Exchange ex(o);
    std::string error, path = socket_path("pcs");
    ASSERT_TRUE(ex.listen_for_pcs(path, error)) << error;
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a));
    const uint16_t h[2] = {hw::kDigital, 1};
    const uint8_t law = 0;
    ::send(fd, h, 4, MSG_NOSIGNAL);
    ::send(fd, &law, 1, MSG_NOSIGNAL);
    // Runs one block at a time and stops as soon as the refusal is logged; the limit of 50 keeps a
    // missing refusal from looping for ever.
    for (int b = 0; b < 50 && !logged(ex.log(), "PC refused: bad HELLO"); ++b)
        ex.run_blocks(1);
    EXPECT_TRUE(logged(ex.log(), "PC refused: bad HELLO"));
    ::close(fd);
    ::unlink(path.c_str());
}

TEST(DigitalExchange, ASixDbPadIsThePadsMap)
{
    const Call c = run_call("law=mu,down=pad=6", all_octets);
    for_joined(c, [&](uint64_t t, int16_t heard) {
        const int x = ulaw_to_linear(all_octets(t));
        // Works on the magnitude and puts the sign back afterwards, so both polarities round
        // alike: 8 gives 4 and -8 gives -4. The result is encoded again, because the PC hears the
        // decoding of an octet and not the halved value itself.
        const int m = (std::abs(x) + 1) / 2; // x 0.5 + 0.5, truncated
        EXPECT_EQ(ulaw_to_linear(linear_to_ulaw(x < 0 ? -m : m)), heard) << t;
    });
}

TEST(DigitalExchange, RobbedBitsSetOnePositionInSixAndCodingTakesTheMean)
{
    // The low bit is clear in each of these octets (t = 3 gives 6), so a low bit that arrives set
    // was set by the trunk.
    const auto even = [](uint64_t t) { return uint8_t((t * 2) & 0xFE); };
    const Call rbs = run_call("law=mu,down=rbs=2:1", even);
    const Call coded = run_call("law=mu,down=rbs=2:1,coding=1", even);
    int set[6] = {};
    for_joined(rbs, [&](uint64_t t, int16_t heard) {
        const uint8_t o = even(t);
        const bool lsb = heard == ulaw_to_linear(o | 1);
        EXPECT_TRUE(lsb || heard == ulaw_to_linear(o)) << t;
        // Counts by exchange time modulo 6 and not by place in the block, since 160 is no multiple
        // of 6 and the position moves from block to block.
        set[t % 6] += lsb && ulaw_to_linear(o | 1) != ulaw_to_linear(o);
    });
    int robbed = -1;
    // Exactly one of the six positions may have set bits; a second one fails the expectation
    // inside, none at all fails the assertion after the loop.
    for (int p = 0; p < 6; ++p)
        if (set[p]) {
            EXPECT_EQ(-1, robbed) << "one position in six";
            robbed = p;
        }
    ASSERT_NE(-1, robbed);
    for_joined(coded, [&](uint64_t t, int16_t heard) {
        const uint8_t o = even(t);
        // The position found in the first run is used for the second, as both have the same seed
        // and rbs setting. At that position the PC should hear the mean of the two decodings: for
        // 0xFE and 0xFF, 8 and 0, that is 4.
        const int expected = int(t % 6) == robbed ? (ulaw_to_linear(o | 1) + ulaw_to_linear(o)) / 2
                                                  : ulaw_to_linear(o);
        EXPECT_EQ(expected, heard) << t;
    });
}

std::vector<int16_t> ramp()
{
    // A sine in spite of the name: peak 12000 and 0.37 radians a sample, about 471 Hz. It covers
    // all 160 blocks of a default run, so pc[t] exists for each t that for_upstream gives.
    std::vector<int16_t> s(size_t(160) * kBlock);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(12000 * std::sin(double(i) * 0.37));
    return s;
}

// What the PC sent at t reaches the far end one block later.
template <typename F> void for_upstream(const Call &c, F check)
{
    for (size_t t = size_t(kJoinedBlock) * kBlock; t + kBlock < c.farend_heard.size(); ++t)
        check(t, c.farend_heard[t + kBlock]);
}

TEST(DigitalExchange, ThePcsSamplesReachTheFarEndEncoded)
{
    const auto pc = ramp();
    const auto silent = [](uint64_t) { return uint8_t(0xFF); };
    const Call clean = run_call("law=mu", silent, pc);
    int checked = 0;
    for_upstream(clean, [&](size_t t, uint8_t heard) {
        EXPECT_EQ(linear_to_ulaw(pc[t]), heard) << t;
        ++checked;
    });
    EXPECT_GT(checked, 5000);
    const Call tandem = run_call("law=mu,up=tandem=-40", silent, pc);
    int changed = 0;
    for_upstream(tandem,
                 [&](size_t t, uint8_t heard) { changed += heard != linear_to_ulaw(pc[t]); });
    // Both runs are equally long, so the clean run's count is also the number of samples compared
    // here. More than half of the octets must differ from a plain encoding.
    EXPECT_GT(changed, checked / 2);
}

TEST(DigitalExchange, TheHybridBringsTheDownstreamBack)
{
    const Call c = run_call("law=mu,hybrid=6/10", all_octets);
    // The PC is silent: what reaches the far end is its own downstream,
    // 6 dB down, 10 ms later.
    int heard_back = 0;
    // Starts a block later than for_joined. The echo heard at t was sent 160 + 80 samples earlier,
    // so at 16320 it comes from 16080, inside the pattern; at 16160 it would come from 15920,
    // still silence.
    for (size_t t = size_t(kJoinedBlock + 2) * kBlock; t + kBlock < c.farend_heard.size(); ++t) {
        const double expected = ulaw_to_linear(all_octets(t - kBlock - 80)) * 0.501;
        const int got = ulaw_to_linear(c.farend_heard[t + kBlock - kBlock]);
        // The tolerance grows with the level, as u-law steps do: an expected 1600 may be off by 8
        // + 200 = 208. Matches are counted and not demanded sample by sample.
        heard_back += std::abs(got - expected) <= 8 + std::abs(expected) / 8;
    }
    EXPECT_GT(heard_back, 4000);
}

TEST(DigitalExchange, AScenarioRunTwiceLogsTheSame)
{
    // 120 blocks leave 20 after the pattern starts, enough for the trunk's random choices to reach
    // the PC's samples. run_call gives both runs the same seed.
    const Call a = run_call("law=mu,down=rbs=1:r+tandem=-50", all_octets, {}, 120);
    const Call b = run_call("law=mu,down=rbs=1:r+tandem=-50", all_octets, {}, 120);
    EXPECT_EQ(a.log, b.log);
    EXPECT_EQ(a.pc_heard, b.pc_heard);
}

TEST(DigitalExchange, BadDigitalRecordsDropTheFarEnd)
{
    struct Case {
        const char *what;
        // The block in which the bad record goes out: 60 is after the PC's answer at block 50, 0
        // takes the place of the opening DIGITAL and CALL, and -1 marks a far end that stays
        // analogue and misbehaves at block 60.
        int at_block;
        std::function<void(DigitalFarEnd &)> bad;
        const char *logged;
    } cases[] = {
        {"AUDIO", 60,
         [](DigitalFarEnd &f) {
             std::vector<int16_t> a(kBlock);
             f.send(hw::kAudio, kBlock, a.data(), a.size() * 2);
         },
         "dropped: AUDIO from a digital far end"},
        {"short OCTETS", 60, [](DigitalFarEnd &f) { f.octets(std::vector<uint8_t>(80, 0xFF)); },
         "dropped: OCTETS of 80, not 160"},
        {"second DIGITAL", 60,
         [](DigitalFarEnd &f) {
             const uint8_t law = 0;
             f.send(hw::kDigital, 1, &law, 1);
         },
         "dropped: second DIGITAL"},
        {"counted DIGITAL", 0,
         [](DigitalFarEnd &f) {
             const uint8_t law[2] = {0, 0};
             f.send(hw::kDigital, 2, law, 2);
         },
         "dropped: DIGITAL of 2 bytes, not 1"},
        {"law byte", 0,
         [](DigitalFarEnd &f) {
             const uint8_t law = 2;
             f.send(hw::kDigital, 1, &law, 1);
         },
         "dropped: DIGITAL law 2"},
        {"another law", 0,
         [](DigitalFarEnd &f) {
             const uint8_t law = 1;
             f.send(hw::kDigital, 1, &law, 1);
         },
         "dropped: DIGITAL A-law is not the trunk's law"},
        {"analogue OCTETS", -1,
         [](DigitalFarEnd &f) { f.octets(std::vector<uint8_t>(kBlock, 0xFF)); },
         "dropped: OCTETS from an analogue far end"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        hw::ExchangeOptions o;
        o.silence_limit_ms = 300;
        hw::Exchange ex(o);
        Pc pc;
        ex.add_line("301", &pc);
        std::string error, path = socket_path("bad");
        ASSERT_TRUE(ex.add_farend("900", path, "301", error)) << error;
        hw::TrunkSettings s;
        ASSERT_TRUE(hw::parse_trunk_settings("law=mu", s, error));
        ASSERT_TRUE(ex.set_trunk("900", s, error));
        {
            const auto bad = c.bad;
            const int at = c.at_block;
            DigitalFarEnd fe(path, [bad, at](DigitalFarEnd &f, int block) {
                if (at < 0) { // stays analogue
                    if (block == 0)
                        f.send(hw::kCall, 0);
                    if (block == 60)
                        return bad(f);
                    std::vector<int16_t> a(kBlock);
                    f.send(hw::kAudio, kBlock, a.data(), a.size() * 2);
                    return;
                }
                // At block 0 this returns before the good DIGITAL and CALL are sent, so no call is
                // set up in those cases; the check for a joined call below leaves them out.
                if (block == at)
                    return bad(f);
                if (block == 0) {
                    const uint8_t law = 0;
                    f.send(hw::kDigital, 1, &law, 1);
                    f.send(hw::kCall, 0);
                }
                f.octets(std::vector<uint8_t>(kBlock, 0xFF));
            });
            // 80 blocks are 1.6 s: the PC answers at block 50, the bad record follows at 60, and
            // 20 blocks remain for the drop to be logged.
            ex.run_blocks(80);
        }
        ::unlink(path.c_str());
        EXPECT_TRUE(logged(ex.log(), std::string("900 ") + c.logged));
        if (c.at_block != 0) {
            EXPECT_TRUE(logged(ex.log(), "900-301 joined")) << "the call was up";
        }
    }
}

int run_hwexchange(const std::vector<std::string> &args, std::string &err)
{
    int p[2];
    if (::pipe(p) != 0)
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's standard error becomes the pipe's write end. The parent closes its own copy
    // before reading, or read would not come to an end of file.
    posix_spawn_file_actions_adddup2(&fa, p[1], 2);
    posix_spawn_file_actions_addclose(&fa, p[0]);
    std::vector<char *> argv{const_cast<char *>(HWEXCHANGE)};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const int rc = posix_spawn(&pid, HWEXCHANGE, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(p[1]);
    if (rc != 0) {
        ::close(p[0]);
        return -1;
    }
    char buf[512];
    // Reads to the end before waiting: a child with more to say than the pipe holds would block on
    // its write while the parent waited for it to exit.
    for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;)
        err.append(buf, size_t(n));
    ::close(p[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Gives -1 for a child ended by a signal, as for a failed pipe or spawn, so it cannot be
    // mistaken for an exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DigitalExchange, HwexchangeRefusesABadTrunkTextNamingTheItem)
{
    const std::string pcs = socket_path("pcs");
    struct Case {
        // Standard error must contain named. For most cases it is the faulty item; where something
        // is lacking, as in a trunk text without a law, it is the key that is missing.
        std::string trunk, named;
    } cases[] = {
        {"900:law=mu,down=fizz", "fizz"},      {"900:down=pad=3", "law"},
        {"900:law=mu,down=pad=19", "pad=19"},  {"900:law=mu,offset=7", "offset=7"},
        {"900:law=a,down=rbs=0:1", "rbs=0:1"}, {"900:law=mu,down=map=/nonexistent", "/nonexistent"},
        {"900:law=mu,down=u2a", "up"},         {"901:law=mu", "901"},
    };
    for (const Case &c : cases) {
        std::string err;
        EXPECT_EQ(
            2, run_hwexchange({"pcs=" + pcs, "farend=900:" + socket_path("fe"), "trunk=" + c.trunk},
                              err))
            << c.trunk;
        EXPECT_NE(std::string::npos, err.find(c.named)) << c.trunk << ": " << err;
    }
    ::unlink(pcs.c_str());
    ::unlink(socket_path("fe").c_str());
}

} // namespace
