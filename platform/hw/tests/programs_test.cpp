// hwexchange and the sample far end hwfarend as programs: a PC speaking
// the PC records (written here by hand) dials the far end, which answers
// with its tone, and the far end calls the PC back.  Two modem far ends
// (hwmodemfarend) talk V.21 through two such PCs joined back to back; one
// plays keys and tones to a PC and records what it hears.
#include "hw/exchange.h"
#include "merovia/eventually.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace
{

constexpr double kPi = 3.14159265358979323846;

pid_t spawn(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    return pid;
}

// Connects once the exchange listens on the socket; -1 if it never does.
int connect_to(const std::string &path)
{
    int fd = -1;
    merovia::eventually([&] {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
            return true;
        ::close(fd);
        fd = -1;
        return false;
    });
    return fd;
}

bool read_all(int fd, void *p, size_t n)
{
    return ::recv(fd, p, n, MSG_WAITALL) == ssize_t(n);
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Programs, SampleFarEndAnswersWithItsToneAndCallsBack)
{
    std::string dir = "/tmp/hwprog-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    std::string pcs = dir + "/pcs", fe = dir + "/900", log = dir + "/log";
    std::string fe2 = dir + "/901";
    pid_t ex = spawn({HWEXCHANGE, "pcs=" + pcs, "farend=900:" + fe, "farend=901:" + fe2 + ":10",
                      "log=" + log, "line=10:loss=3"});
    ASSERT_GT(ex, 0);
    int pc = connect_to(pcs);
    ASSERT_GE(pc, 0);
    // The far ends' sockets may come after the PCs' one.
    ASSERT_TRUE(merovia::eventually(
        [&] { return ::access(fe.c_str(), F_OK) == 0 && ::access(fe2.c_str(), F_OK) == 0; }));
    pid_t far = spawn({HWFAREND, fe, "answer=10", "tone=1000", "level=-10", "hangup=2"});
    ASSERT_GT(far, 0);
    // The answering far end is there before the PC's line starts.
    ASSERT_TRUE(merovia::eventually(
        [&] { return read_file(log).find("900 far end connected") != std::string::npos; }));
    uint16_t hello[2] = {hw::kHello, 2};
    ASSERT_EQ(::send(pc, hello, 4, 0), 4);
    ASSERT_EQ(::send(pc, "10", 2, 0), 2);

    // The PC: off hook, dials 9 0 0 in DTMF, listens; hangs up after the
    // far end did.  Only then does the calling far end start, so its call
    // finds the PC on hook however long the far end takes to connect; the
    // PC answers 400 ms after the first ring and stays in the call a second.
    uint64_t t = 0;
    double tone_in_call = 0;
    int tone_blocks = 0;
    bool rang = false;
    pid_t caller = -1;
    uint64_t rang_at = 0;
    std::vector<int16_t> in;
    std::vector<int16_t> audio;
    std::vector<uint8_t> hook;
    const double rows[] = {852, 941}, cols[] = {1477, 1336};
    const uint64_t answer_delay = 8 * 400, in_call = 8000;
    while (t < 8000 * 120 && !(rang && t >= rang_at + answer_delay + in_call)) {
        if (caller < 0 && t >= 8000 * 4) {
            caller = spawn({HWFAREND, fe2, "call"});
            ASSERT_GT(caller, 0);
        }
        uint16_t h[2];
        ASSERT_TRUE(read_all(pc, h, 4));
        ASSERT_EQ(h[0], hw::kBlock);
        in.resize(3 * h[1]);
        ASSERT_TRUE(read_all(pc, in.data(), in.size() * 2));
        audio.assign(h[1], 0);
        hook.assign(h[1], 0);
        double re = 0, im = 0;
        for (size_t i = 0; i < h[1]; ++i, ++t) {
            double ms = double(t) / 8;
            bool off = (ms >= 100 && ms < 3000) || (rang && t >= rang_at + answer_delay);
            hook[i] = off;
            // "9" at 300 ms, "0" at 405 and 510 ms, 50 ms each.
            int key = ms >= 300 && ms < 350                                ? 0
                      : (ms >= 405 && ms < 455) || (ms >= 510 && ms < 560) ? 1
                                                                           : -1;
            if (key >= 0)
                audio[i] = int16_t(4000 * (std::sin(2 * kPi * rows[key] * double(t) / 8000) +
                                           std::sin(2 * kPi * cols[key] * double(t) / 8000)));
            re += in[i] * std::cos(2 * kPi * 1000 * double(t) / 8000);
            im -= in[i] * std::sin(2 * kPi * 1000 * double(t) / 8000);
            if (in[h[1] + i] > 0 && !rang && ms >= 3000) {
                rang = true;
                rang_at = t;
            }
        }
        double level = 20 * std::log10(2 * std::hypot(re, im) / h[1] / 32767) + 3.14;
        if (t > 8000 * 1.5 && t < 8000 * 2.5) {
            tone_in_call += level;
            ++tone_blocks;
        }
        ASSERT_EQ(::send(pc, h, 4, MSG_NOSIGNAL), 4);
        ASSERT_EQ(::send(pc, audio.data(), audio.size() * 2, MSG_NOSIGNAL),
                  ssize_t(audio.size() * 2));
        ASSERT_EQ(::send(pc, hook.data(), hook.size(), MSG_NOSIGNAL), ssize_t(hook.size()));
    }
    ::close(pc);
    ::kill(ex, SIGTERM);
    int status = 0;
    ::waitpid(ex, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::waitpid(far, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    ::waitpid(caller, &status, 0);
    std::string text = read_file(log);
    for (const char *line : {"10 off hook", "10 digit 9 (DTMF)", "10 calls 900", "900 RING",
                             "900 ANSWER", "10-900 joined", "900 HANGUP", "10 busy", "901 CALL 10",
                             "10 ringing", "10 answer", "901-10 joined"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    ASSERT_GT(tone_blocks, 0);
    EXPECT_NEAR(tone_in_call / tone_blocks, -13, 0.5) << "the far end's tone, 3 dB of line loss";
    EXPECT_TRUE(rang);
    ::unlink(log.c_str());
    ::rmdir(dir.c_str());
}

// A PC line written by hand: its socket, the block it was last sent and
// the audio and hook state it answers with.
struct HandPc {
    int fd = -1;
    std::vector<int16_t> in, audio;
    std::vector<uint8_t> hook;
    bool hello(const char *number)
    {
        uint16_t h[2] = {hw::kHello, uint16_t(std::strlen(number))};
        return ::send(fd, h, 4, 0) == 4 && ::send(fd, number, h[1], 0) == h[1];
    }
    // The next block: its count, 0 when the exchange has gone.
    size_t receive()
    {
        uint16_t h[2];
        if (!read_all(fd, h, 4) || h[0] != hw::kBlock)
            return 0;
        in.resize(3 * h[1]);
        if (!read_all(fd, in.data(), in.size() * 2))
            return 0;
        audio.assign(h[1], 0);
        hook.assign(h[1], 0);
        return h[1];
    }
    bool ringing(size_t i) const { return in[in.size() / 3 + i] > 0; }
    bool reply()
    {
        uint16_t h[2] = {hw::kBlock, uint16_t(audio.size())};
        return ::send(fd, h, 4, MSG_NOSIGNAL) == 4 &&
               ::send(fd, audio.data(), audio.size() * 2, MSG_NOSIGNAL) ==
                   ssize_t(audio.size() * 2) &&
               ::send(fd, hook.data(), hook.size(), MSG_NOSIGNAL) == ssize_t(hook.size());
    }
};

TEST(Programs, ModemFarEndsCarryAFileOverV21)
{
    std::string dir = "/tmp/hwmodem-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    const std::string pcs = dir + "/pcs", fe = dir + "/900", fe2 = dir + "/901", log = dir + "/log",
                      sent = dir + "/sent", back = dir + "/back";
    const std::string text = "The far end's V.21 modem echoes what it hears: 0123456789\r\n";
    std::ofstream(sent) << text;
    pid_t ex = spawn({HWEXCHANGE, "pcs=" + pcs, "farend=900:" + fe, "farend=901:" + fe2 + ":11",
                      "log=" + log, "pace=fast"});
    ASSERT_GT(ex, 0);
    // The PCs are on the exchange first, so it runs in step with them and
    // the calling far end (150 ms after it connects) always finds PC 11.
    HandPc a, b;
    a.fd = connect_to(pcs);
    b.fd = connect_to(pcs);
    ASSERT_GE(a.fd, 0);
    ASSERT_GE(b.fd, 0);
    ASSERT_TRUE(a.hello("10"));
    ASSERT_TRUE(b.hello("11"));
    ASSERT_TRUE(merovia::eventually(
        [&] { return ::access(fe.c_str(), F_OK) == 0 && ::access(fe2.c_str(), F_OK) == 0; }));
    pid_t answerer = spawn({HWMODEMFAREND, fe, "modem=v21", "role=answer", "answer=10"});
    pid_t caller = spawn({HWMODEMFAREND, fe2, "modem=v21", "role=originate", "call", "after=150",
                          "send=" + sent, "receive=" + back});
    ASSERT_GT(answerer, 0);
    ASSERT_GT(caller, 0);

    // Once both far ends are connected, PC 10 dials 900 (DTMF 9 0 0) and
    // stays off hook; PC 11 answers the far end 901's call 400 ms after its
    // first ring; from then on each sends what the other heard last (the
    // exchange serves them in turn).
    const double rows[] = {852, 941}, cols[] = {1477, 1336};
    uint64_t t = 0, rangAt = 0, connectedAt = 0;
    bool rang = false, connected = false;
    std::vector<int16_t> fromA, fromB;
    while (t < 8000 * 60 && read_file(back) != text) {
        if (!connected) {
            const std::string l = read_file(log);
            connected = l.find("900 far end connected") != std::string::npos &&
                        l.find("901 far end connected") != std::string::npos;
            connectedAt = t;
        }
        const size_t n = a.receive();
        ASSERT_GT(n, 0u);
        for (size_t i = 0; i < n; ++i) {
            const double ms = connected ? double(t + i - connectedAt) / 8 : -1;
            const int key = ms >= 300 && ms < 350                                ? 0
                            : (ms >= 405 && ms < 455) || (ms >= 510 && ms < 560) ? 1
                                                                                 : -1;
            a.hook[i] = ms >= 100;
            if (key >= 0)
                a.audio[i] = int16_t(4000 * (std::sin(2 * kPi * rows[key] * double(t + i) / 8000) +
                                             std::sin(2 * kPi * cols[key] * double(t + i) / 8000)));
            else if (i < fromB.size())
                a.audio[i] = fromB[i];
        }
        ASSERT_TRUE(a.reply());
        fromA.assign(a.in.begin(), a.in.begin() + long(n));
        ASSERT_EQ(b.receive(), n);
        for (size_t i = 0; i < n; ++i, ++t) {
            if (!rang && b.ringing(i)) {
                rang = true;
                rangAt = t;
            }
            b.hook[i] = rang && t >= rangAt + 8 * 400;
            if (b.hook[i])
                b.audio[i] = fromA[i];
        }
        ASSERT_TRUE(b.reply());
        fromB.assign(b.in.begin(), b.in.begin() + long(n));
    }
    EXPECT_EQ(read_file(back), text) << "after " << t / 8000 << " s of line time";
    ::close(a.fd);
    ::close(b.fd);
    ::kill(ex, SIGTERM);
    int status = 0;
    ::waitpid(ex, &status, 0);
    for (pid_t p : {answerer, caller}) {
        ::waitpid(p, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string l = read_file(log);
    for (const char *line : {"10 calls 900", "900 ANSWER", "901 CALL 11", "11 answer"})
        EXPECT_NE(l.find(line), std::string::npos) << line << "\n" << l;
    for (const std::string &f : {log, sent, back})
        ::unlink(f.c_str());
    ::rmdir(dir.c_str());
}

// The amplitude of `hz` in `n` samples from `x` (8000 Hz).
double amplitude_of(const int16_t *x, size_t n, double hz)
{
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
        re += x[i] * std::cos(2 * kPi * hz * double(i) / 8000);
        im -= x[i] * std::sin(2 * kPi * hz * double(i) / 8000);
    }
    return 2 * std::hypot(re, im) / double(n);
}

double dbm0_of(double amplitude)
{
    return 20 * std::log10(amplitude / 32767) + 3.14;
}

TEST(Programs, ModemFarEndPlaysKeysAndTonesAndRecordsTheLine)
{
    std::string dir = "/tmp/hwplay-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    const std::string pcs = dir + "/pcs", fe = dir + "/900", log = dir + "/log",
                      heard = dir + "/heard";
    pid_t ex =
        spawn({HWEXCHANGE, "pcs=" + pcs, "farend=900:" + fe + ":10", "log=" + log, "pace=fast"});
    ASSERT_GT(ex, 0);
    HandPc pc;
    pc.fd = connect_to(pcs);
    ASSERT_GE(pc.fd, 0);
    ASSERT_TRUE(pc.hello("10"));
    ASSERT_TRUE(merovia::eventually([&] { return ::access(fe.c_str(), F_OK) == 0; }));
    // It calls; once PC 10 answers it plays the key 1 (697 + 1209 Hz, 100
    // ms), 100 ms of silence, then two bursts of 440 + 2100 Hz, 300 ms on
    // and 200 ms off, all at -13 dBm0 a frequency.
    pid_t far = spawn({HWMODEMFAREND, fe, "modem=none", "call", "dtmf=1", "tone=440+2100:300:200:2",
                       "level=-13", "record=" + heard});
    ASSERT_GT(far, 0);

    // PC 10 answers at its first ring and sends 700 Hz at amplitude 3000;
    // what it hears is classed per block of 20 ms.
    uint64_t t = 0, answered = 0;
    std::string heardBlocks; // k key, t tone, . silence, ? other
    std::vector<double> keyLevels, toneLevels;
    while (t < 8000 * 60 && (answered == 0 || t < answered + 8000 * 2)) {
        const size_t n = pc.receive();
        ASSERT_GT(n, 0u);
        if (answered && t > answered) {
            const int16_t *x = pc.in.data();
            const double k1 = amplitude_of(x, n, 697), k2 = amplitude_of(x, n, 1209),
                         t1 = amplitude_of(x, n, 440), t2 = amplitude_of(x, n, 2100);
            double power = 0;
            for (size_t i = 0; i < n; ++i)
                power += double(x[i]) * x[i];
            const double rms = std::sqrt(power / double(n));
            // A frequency is there above half the amplitude of -13 dBm0,
            // absent below a tenth (the others' leakage stays under it).
            const double full = 32767 * std::pow(10, (-13 - 3.14) / 20);
            const auto on = [&](double a) { return a > full / 2; };
            const auto off = [&](double a) { return a < full / 10; };
            char c = rms < 1 ? '.' : '?';
            if (on(k1) && on(k2) && off(t1) && off(t2)) {
                c = 'k';
                keyLevels.push_back(dbm0_of(k1));
                keyLevels.push_back(dbm0_of(k2));
            } else if (on(t1) && on(t2) && off(k1) && off(k2)) {
                c = 't';
                toneLevels.push_back(dbm0_of(t1));
                toneLevels.push_back(dbm0_of(t2));
            }
            heardBlocks += c;
        }
        for (size_t i = 0; i < n; ++i, ++t) {
            if (!answered && pc.ringing(i))
                answered = t + 1;
            pc.hook[i] = answered && t >= answered;
            if (pc.hook[i])
                pc.audio[i] =
                    int16_t(std::lround(3000 * std::sin(2 * kPi * 700 * double(t) / 8000)));
        }
        ASSERT_TRUE(pc.reply());
    }
    ::close(pc.fd);
    ::kill(ex, SIGTERM);
    int status = 0;
    ::waitpid(ex, &status, 0);
    ::waitpid(far, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The key, the gap, the two bursts and the gap between them, in 20-ms
    // blocks; a block that straddles two of them counts as neither.
    const size_t key = heardBlocks.find('k'), tone = heardBlocks.find('t');
    ASSERT_NE(key, std::string::npos) << heardBlocks;
    ASSERT_NE(tone, std::string::npos) << heardBlocks;
    const std::string sequence = heardBlocks.substr(key);
    const auto runs = [&](char c) {
        std::vector<size_t> r;
        for (size_t i = 0; i < sequence.size();) {
            size_t j = sequence.find_first_not_of(c, i);
            j = j == std::string::npos ? sequence.size() : j;
            if (j > i)
                r.push_back(j - i);
            i = sequence[i] == c ? j : i + 1;
        }
        return r;
    };
    const std::vector<size_t> keys = runs('k'), tones = runs('t');
    ASSERT_EQ(keys.size(), 1u) << heardBlocks;
    EXPECT_NEAR(double(keys[0]), 5, 1) << heardBlocks;
    ASSERT_EQ(tones.size(), 2u) << heardBlocks;
    EXPECT_NEAR(double(tones[0]), 15, 1) << heardBlocks;
    EXPECT_NEAR(double(tones[1]), 15, 1) << heardBlocks;
    EXPECT_LT(key, tone) << heardBlocks;
    for (double l : keyLevels)
        EXPECT_NEAR(l, -13, 0.5);
    for (double l : toneLevels)
        EXPECT_NEAR(l, -13, 0.5);

    // The recording holds the PC's 700 Hz at its amplitude: its last half
    // second.
    std::ifstream in(heard, std::ios::binary);
    std::vector<int16_t> samples;
    int16_t v;
    while (in.read(reinterpret_cast<char *>(&v), 2))
        samples.push_back(v);
    ASSERT_GE(samples.size(), 8000u);
    EXPECT_NEAR(amplitude_of(samples.data() + samples.size() - 4000, 4000, 700), 3000, 30);
    for (const std::string &f : {log, heard})
        ::unlink(f.c_str());
    ::rmdir(dir.c_str());
}

TEST(Programs, ModemFarEndRefusesBadArguments)
{
    for (std::vector<std::string> args :
         {std::vector<std::string>{HWMODEMFAREND},
          {HWMODEMFAREND, "/tmp/x", "role=answer"},
          {HWMODEMFAREND, "/tmp/x", "modem=v99", "role=answer"},
          {HWMODEMFAREND, "/tmp/x", "modem=v21", "role=both"},
          {HWMODEMFAREND, "/tmp/x", "modem=v21", "role=answer", "speed=3"},
          {HWMODEMFAREND, "/tmp/x", "modem=v8", "role=answer", "offer=v21,v23"},
          {HWMODEMFAREND, "/tmp/x", "modem=none", "ans"},
          {HWMODEMFAREND, "/tmp/x", "modem=none", "dtmf=12E"},
          {HWMODEMFAREND, "/tmp/x", "modem=none", "tone=4000"},
          {HWMODEMFAREND, "/tmp/x", "modem=none", "tone=1100+"},
          {HWMODEMFAREND, "/tmp/x", "modem=none", "tone=1100:0"},
          {HWMODEMFAREND, "/tmp/x", "modem=none", "tone=1100:500:500:0"},
          {HWMODEMFAREND, "/tmp/x", "modem=none", "tone=1100:500:500:2:1"}}) {
        pid_t p = spawn(args);
        int status = 0;
        ::waitpid(p, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args.back();
    }
}

TEST(Programs, ExchangeRefusesBadArguments)
{
    for (std::vector<std::string> args : {std::vector<std::string>{HWEXCHANGE},
                                          {HWEXCHANGE, "pcs=/tmp/x", "plan=uk"},
                                          {HWEXCHANGE, "pcs=/tmp/x", "line=10:gain=3"},
                                          {HWEXCHANGE, "pcs=/tmp/x", "block=3"}}) {
        pid_t p = spawn(args);
        int status = 0;
        ::waitpid(p, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args.back();
    }
}

} // namespace
