// The OSS mixer device class on emulated mixers.  The probe is the
// process's, so each case sets up its own machine before the first probe.
#include <gtest/gtest.h>

#include "fixture/display.h"
#include "merovia/emu.h"
#include "merovia/soundcard.h"
#include "mixer.h"

namespace
{

// Returns what run writes to stderr, so a test can compare the warnings as one exact string.
// GoogleTest allows one stderr capture at a time, so run must not start another.
std::string stderrOf(const std::function<void()> &run)
{
    testing::internal::CaptureStderr();
    run();
    return testing::internal::GetCapturedStderr();
}

// Every machine here starts with the video card line. The caller's text is appended unchanged, so
// it has to bring its own line ends.
std::string machineWith(const std::string &mixers)
{
    return "card path=/dev/video0\n" + mixers;
}

// Picks the logged requests whose name matches exactly and returns their arguments in log order.
// Call emu::clearRequests() first where earlier traffic must not count.
std::vector<std::string> requests(const char *name)
{
    std::vector<std::string> out;
    for (auto &r : emu::requests())
        if (r.name == name)
            out.push_back(r.args);
    return out;
}

TEST(Mixer, NoneUsable)
{
    fixture::Session session(machineWith(""));
    emu::restart();
    EXPECT_EQ(mixer::scanDevices(), 0);
    EXPECT_EQ(mixer::scanDevices(), 0);
    int opens = 0;
    for (auto &r : emu::requests())
        opens += r.name == "open";
    EXPECT_EQ(emu::requests().size(), 0u) << "no device answers, so nothing is logged";
    (void)opens;
    std::string err = stderrOf([] {
        mixer m(0);
        EXPECT_FALSE(m.hasDevice());
    });
    // The exact match also shows that hasDevice() adds no line of its own.
    EXPECT_EQ(err, "Warning: mixer: Wrong card id given!\n");
    EXPECT_EQ(mixer::deviceName(0), nullptr);
    // a device that appears later is found by the next probe
    session.setMachine(machineWith("mixer path=/dev/mixer2 name=Late\n"));
    emu::restart();
    EXPECT_EQ(mixer::scanDevices(), 1);
    EXPECT_STREQ(mixer::deviceName(0), "Late");
}

TEST(Mixer, OnlyTheSecondNodeIsCardZero)
{
    fixture::Session session(
        machineWith("mixer path=/dev/mixer1 id=X name=\"Second mixer\" devmask=0\n"));
    emu::restart();
    // Card numbers count the mixers found, not the digit in the node name: /dev/mixer1 is card 0
    // here.
    EXPECT_EQ(mixer::scanDevices(), 1);
    EXPECT_STREQ(mixer::deviceName(0), "Second mixer");
    // With one card, 1 lies just past the end and -1 below the start; both give a null name.
    EXPECT_EQ(mixer::deviceName(1), nullptr);
    EXPECT_EQ(mixer::deviceName(-1), nullptr);
    mixer m(0);
    EXPECT_TRUE(m.hasDevice());
    // Id 1 is refused even though the node is called mixer1.
    EXPECT_EQ(stderrOf([] { mixer other(1); }), "Warning: mixer: Wrong card id given!\n");
}

TEST(Mixer, ChannelsAndRecordSources)
{
    fixture::Session session(machineWith("mixer path=/dev/mixer devmask=0,4,6,20,22 recmask=6 "
                                         "stereo=0,6 recsrc=6\n"));
    emu::restart();
    mixer m(0);
    int c = -1;
    std::vector<std::pair<std::string, int>> all, recordable;
    // The call returns the label and writes the channel number through c, so c is valid in the
    // loop body. A null label ends the walk.
    for (const char *l = m.firstChannel(&c, false); l; l = m.nextChannel(&c, false))
        all.push_back({l, c});
    // channel 20 has no label: the list ends there, 22 is never reached
    EXPECT_EQ(
        all, (std::vector<std::pair<std::string, int>>{{"Volume", 0}, {"Pcm", 4}, {"Line In", 6}}));
    EXPECT_EQ(c, 20);
    for (const char *l = m.firstChannel(&c, true); l; l = m.nextChannel(&c, true))
        recordable.push_back({l, c});
    EXPECT_EQ(recordable, (std::vector<std::pair<std::string, int>>{{"Line In", 6}}));
    // Here the walk ran out of recordable channels, which leaves c at 0. Above it stopped on an
    // existing channel without a label, which left c at 20.
    EXPECT_EQ(c, 0);
    EXPECT_TRUE(m.isStereo(6));
    EXPECT_FALSE(m.isStereo(4));
    EXPECT_TRUE(m.isRecordable(6));
    EXPECT_TRUE(m.isRecordSource(6));
    EXPECT_FALSE(m.isRecordSource(4));
    // The lookup ignores case.
    EXPECT_EQ(mixer::channelIndex("line in"), 6);
    // The emulated device has no channel 7, so the lookup goes by the label alone and does not
    // consult the device's mask.
    EXPECT_EQ(mixer::channelIndex("Microphone"), 7);
    // 255 is the answer for "no such channel", for an unknown label as well as for a null one.
    EXPECT_EQ(mixer::channelIndex("Line 4"), 255);
    EXPECT_EQ(mixer::channelIndex(nullptr), 255);

    EXPECT_FALSE(m.setRecordSource(255, true));
    // True only means that the requests went through. Whether the channel became a source has to
    // be asked with isRecordSource().
    EXPECT_TRUE(m.setRecordSource(4, true)); // Pcm cannot record: the driver says so
    EXPECT_FALSE(m.isRecordSource(4));
    EXPECT_TRUE(m.isRecordSource(6));
}

TEST(Mixer, VolumeWords)
{
    fixture::Session session(
        machineWith("mixer path=/dev/mixer devmask=0,6 stereo=0,6 levels=101 volume=40\n"));
    emu::restart();
    mixer m(0);
    emu::clearRequests();
    // The arguments are right, then left. The word holds right in the high byte and left in the
    // low one: 30 is 0x1e and 70 is 0x46, giving 0x1e46.
    m.setStereoVolume(0, 30, 70);
    EXPECT_EQ(requests("MIXER_WRITE"), std::vector<std::string>{"channel=0 value=0x1e46"});
    // Side 1 reads the low byte (left), side 2 the high byte (right).
    EXPECT_EQ(m.getVolume(0, 1), 70);
    EXPECT_EQ(m.getVolume(0, 2), 30);
    emu::clearRequests();
    // One stored word serves all channels, so channel 6 inherits the right half last seen on
    // channel 0. 55 is 0x37, giving 0x1e37; then 10 on the right gives 0x0a37, and 80 on both
    // gives 0x5050.
    m.setVolume(6, 55, 1);  // left only: right stays 30 from the last word
    m.setVolume(6, 10, 2);  // right
    m.setVolume(6, 80, 3);  // both
    m.setVolume(255, 5, 3); // no channel: nothing sent
    EXPECT_EQ(requests("MIXER_WRITE"),
              (std::vector<std::string>{"channel=6 value=0x1e37", "channel=6 value=0x0a37",
                                        "channel=6 value=0x5050"}));
    emu::clearRequests();
    // The call for channel 255 sent nothing but still changed the stored word: its left half was
    // 80 before and is 5 now.
    EXPECT_EQ(m.getVolume(255, 1), 5); // the stored word
    EXPECT_EQ(requests("MIXER_READ").size(), 0u);
    // Side 3 means both, which one number cannot express, so the result is 0 with a warning.
    std::string err = stderrOf([&] { EXPECT_EQ(m.getVolume(6, 3), 0); });
    EXPECT_EQ(err, "Warning: mixer: Can not get VOL_BOTH!\n");
}

TEST(Mixer, EveryFailingRequestSaysSo)
{
    // setRecordSource has two rows because it issues both a write and a read, and a failure of
    // either makes it return false.
    const struct {
        const char *request;
        std::function<void(mixer &)> call;
        const char *line;
    } cases[] = {
        {"MIXER_WRITE", [](mixer &m) { m.setVolume(6, 1, 3); },
         "Warning: mixer: Error mixer write volume to dev 6\n"},
        {"MIXER_READ", [](mixer &m) { EXPECT_EQ(m.getVolume(6, 1), 0); },
         "Warning: mixer: Error mixer read volume\n"},
        {"SOUND_MIXER_WRITE_RECSRC", [](mixer &m) { EXPECT_FALSE(m.setRecordSource(6, true)); },
         "Warning: mixer: Error mixer write recsource\n"},
        {"SOUND_MIXER_READ_RECSRC", [](mixer &m) { EXPECT_FALSE(m.setRecordSource(6, true)); },
         "Warning: mixer: Error mixer read recsource\n"},
    };
    fixture::Session session(machineWith("mixer path=/dev/mixer devmask=0,6 recmask=6 stereo=6\n"));
    emu::restart();
    mixer m(0);
    // One mixer serves all rows, so a failed request must leave it usable for the next.
    for (auto &c : cases) {
        emu::injectFault("/dev/mixer", c.request, 1, EIO);
        EXPECT_EQ(stderrOf([&] { c.call(m); }), c.line) << c.request;
    }
    // opening, and each mask at construction
    const std::pair<const char *, const char *> construction[] = {
        {"open", "Warning: mixer: Error opening mixer device 0\n"},
        {"SOUND_MIXER_READ_DEVMASK", "Warning: mixer: Error mixer read devmask\n"},
        {"SOUND_MIXER_READ_RECMASK", "Warning: mixer: Error mixer read recmask\n"},
        {"SOUND_MIXER_READ_RECSRC", "Warning: mixer: Error mixer read recscr\n"},
        {"SOUND_MIXER_READ_STEREODEVS", "Warning: mixer: Error mixer read stereodevs\n"},
    };
    for (auto &c : construction) {
        emu::injectFault("/dev/mixer", c.first, 1, EIO);
        // Card 0 is already known from m, so these failures are reported as open or read errors
        // and not as a wrong card id.
        std::string err = stderrOf([&] {
            mixer broken(0);
            EXPECT_FALSE(broken.hasDevice());
            EXPECT_FALSE(broken.isStereo(6)); // read last: never read, or failed and 0
        });
        // A single line is expected per fault: after the first failure, construction reports
        // nothing further.
        EXPECT_EQ(err, c.second);
    }
    // without a device every request fails with its line
    emu::injectFault("/dev/mixer", "open", 1, EIO);
    testing::internal::CaptureStderr();
    mixer none(0);
    // A failed open does not throw. The object can still be called, and the write then reports its
    // own failure as the second line.
    none.setStereoVolume(0, 1, 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Warning: mixer: Error opening mixer device 0\n"
                   "Warning: mixer: Error mixer write volume to dev 0\n");
}

} // namespace
