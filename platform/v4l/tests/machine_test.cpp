// The emulated machine's description and the device-I/O seam.
#include "fixture/display.h"
#include "merovia/devio.h"
#include "merovia/emu.h"
#include "merovia/videodev.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>

namespace
{

// Reads the description that the other tests run on, so a change to it shows up here first. The
// path passed in also yields the state folder, by adding ".state".
TEST(MachineDescription, StandardMachineReads)
{
    std::string error;
    auto m = emu::parseMachineText(fixture::kStandardMachine, "/x/machine.desc", &error);
    ASSERT_TRUE(m) << error;
    // Has to stop the test here, because cards[0] is read next.
    ASSERT_EQ(m->cards.size(), 1u);
    const emu::CardDesc &c = m->cards[0];
    EXPECT_EQ(c.name, "BT878 (emulated)");
    EXPECT_EQ(c.inputs.size(), 3u);
    EXPECT_EQ(c.audios.size(), 2u);
    EXPECT_EQ(c.stations.size(), 4u);
    // Stations keep the order of their lines, so the third is the stereo one and the fourth has
    // the plateau that the signal test measures.
    EXPECT_TRUE(c.stations[2].stereo);
    EXPECT_EQ(c.stations[3].plateau, 6);
    EXPECT_EQ(c.type, v4l1::VID_TYPE_CAPTURE | v4l1::VID_TYPE_TUNER | v4l1::VID_TYPE_TELETEXT |
                          v4l1::VID_TYPE_OVERLAY | v4l1::VID_TYPE_CLIPPING | v4l1::VID_TYPE_SCALES);
    ASSERT_EQ(m->mixers.size(), 2u);
    // The mask has one bit for each listed device number: 0x1d1 is bits 0, 4, 6, 7 and 8.
    EXPECT_EQ(m->mixers[0].devmask, 0x1d1u);
    EXPECT_EQ(m->stateDir, "/x/machine.desc.state");
}

// Pins the exact wording of the errors. They start with the label passed to the parser, here "m",
// and then the line number, counted from 1. Two devices on one path is the one case without a
// number.
TEST(MachineDescription, BrokenLinesNameTheirLine)
{
    const std::string card = "card path=/dev/video0\n";
    std::string inputs;
    for (int i = 0; i < emu::kMaxInputs + 1; i++)
        inputs += "input name=in\n";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"bogus x=1\n", "m:1: unknown line 'bogus'"},
        {card + "input name=a colour=red\n", "m:2: unknown key 'colour' for input"},
        {"input name=a\n", "m:1: input before any card"},
        {card + "station number=3\n", "m:2: station without freq="},
        {card + "station freq=12x\n", "m:2: '12x' is no number for freq"},
        {card + "station freq=-4\n", "m:2: '-4' is no number for freq"},
        {card + "card path=/dev/video0\n", "m: two devices on /dev/video0"},
        {"card name=x\n", "m:1: card without path="},
        {"card path=video0\n", "m:1: device path 'video0' is not absolute"},
        {card + "\n# note\ninput name=\"open\n", "m:4: unterminated quote after name="},
        {card + "input flags=tuner,sound\n", "m:2: unknown flag 'sound' for flags"},
        {card + inputs, "m:18: more than 16 inputs"},
        {"card path=/dev/v max=5000x10\n",
         "m:1: '5000x10' is no size WIDTHxHEIGHT up to 4096 for max"},
        {card + "fault request=VIDIOCSWIN errno=EWHATEVER\n", "m:2: unknown errno 'EWHATEVER'"},
        {"mixer path=/dev/mixer devmask=0,40\n", "m:1: devmask=40 is above 31"},
        {"card path=/dev/v name=\"a name longer than thirty-one characters\"\n",
         "m:1: name is longer than 31 characters"},
        {"vidmode modes=1024x768,800\n", "m:1: '800' is no mode WIDTHxHEIGHT"},
        {"vidmode modes=0x768\n", "m:1: '0x768' is no mode WIDTHxHEIGHT"},
        {"xv type=overlay\n", "m:1: 'overlay' is no adaptor type video or image"},
    };
    for (auto &c : cases) {
        // A new string for each case, so that a message left by the previous one can't satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(emu::parseMachineText(c.text, "m", &error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
}

TEST(MachineDescription, VidModeLinesInTheirOrder)
{
    auto m =
        emu::parseMachineText("vidmode version=2.2 modes=1024x768,800x600,640x480\n", "m", nullptr);
    // Checks the result and its optional vidMode part together, since both are dereferenced below.
    ASSERT_TRUE(m && m->vidMode);
    ASSERT_EQ(m->vidMode->modes.size(), 3u);
    EXPECT_EQ(m->vidMode->modes[1].width, 800);
    EXPECT_EQ(m->vidMode->modes[1].height, 600);
}

// With a machine in place, paths it doesn't describe fail with ENOENT even where the host has such
// a file, as with /dev/null. Nothing falls through to the real system.
TEST(DeviceSeam, EmulatedPathsOnlyReachTheMachine)
{
    fixture::Session session(fixture::kStandardMachine);
    emu::restart();
    ASSERT_TRUE(devio::emulated());
    for (const char *path : {"", "/dev/null", "/dev/video1", "/etc/passwd"}) {
        // Cleared each round, because a leftover ENOENT from the previous path would make the
        // check below pass by itself.
        errno = 0;
        EXPECT_EQ(devio::open(path, O_RDONLY), -1) << path;
        EXPECT_EQ(errno, ENOENT) << path;
    }
    errno = 0;
    EXPECT_EQ(devio::open(nullptr, O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    int fd = devio::open("/dev/video0", O_RDWR);
    ASSERT_GE(fd, 0);
    v4l1::video_capability cap{};
    EXPECT_EQ(devio::ioctl(fd, v4l1::VIDIOCGCAP, &cap), 0);
    EXPECT_STREQ(cap.name, "BT878 (emulated)");
    // An unknown request on a good descriptor gives ENOTTY, while any request on a closed one
    // gives EBADF, as the end of this test shows.
    EXPECT_EQ(devio::ioctl(fd, 0x1234, &cap), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(devio::close(fd), 0);
    // The old number is used again on purpose: after closing, it must not reach the card any more.
    EXPECT_EQ(devio::close(fd), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(devio::ioctl(fd, v4l1::VIDIOCGCAP, &cap), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(DeviceSeam, WithoutMachineTheSystemAnswers)
{
    // The variable has to go before the restart, so that the restarted seam finds no machine and
    // passes calls on to the system.
    unsetenv(emu::kMachineVariable);
    emu::restart();
    EXPECT_FALSE(devio::emulated());
    int fd = devio::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    char c;
    // /dev/null is at its end at once, so 0 bytes come back. It also knows no video requests,
    // hence ENOTTY below.
    EXPECT_EQ(devio::read(fd, &c, 1), 0);
    v4l1::video_capability cap{};
    EXPECT_EQ(devio::ioctl(fd, v4l1::VIDIOCGCAP, &cap), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(devio::close(fd), 0);
}

// The statement runs in a child process, which must exit with code 2 and print the message to
// stderr. The threadsafe style chosen in main runs the test again from its start in that child, so
// the session is set up there as well.
TEST(DeviceSeamDeathTest, BrokenDescriptionStopsWithItsLine)
{
    fixture::Session session("card path=/dev/video0\ninput name=x tuners=99\n");
    EXPECT_EXIT(
        {
            emu::restart();
            devio::open("/dev/video0", O_RDWR);
        },
        testing::ExitedWithCode(2), "emulated machine: .*machine.desc:2: tuners=99 is above 8");
}

// Covers both ways to plant a fault: a line in the description and a call at run time. Each one
// fails a single request, and the next of the same name goes through.
TEST(FaultInjection, NthRequestFailsAndIsLogged)
{
    fixture::Session session(std::string(fixture::kStandardMachine) +
                             "fault device=/dev/video0 request=VIDIOCGCAP nth=2 errno=EIO\n");
    // Follows the session, so that the added fault line is read with the rest of the description.
    emu::restart();
    int fd = devio::open("/dev/video0", O_RDWR);
    ASSERT_GE(fd, 0);
    v4l1::video_capability cap{};
    EXPECT_EQ(devio::ioctl(fd, v4l1::VIDIOCGCAP, &cap), 0);
    EXPECT_EQ(devio::ioctl(fd, v4l1::VIDIOCGCAP, &cap), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(devio::ioctl(fd, v4l1::VIDIOCGCAP, &cap), 0);
    emu::injectFault("/dev/video0", "VIDIOCSFREQ", 1, EBUSY);
    unsigned long f = 3508;
    EXPECT_EQ(devio::ioctl(fd, v4l1::VIDIOCSFREQ, &f), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(devio::ioctl(fd, v4l1::VIDIOCSFREQ, &f), 0);
    devio::close(fd);

    auto log = emu::requests();
    // The entries are the open, three VIDIOCGCAP, two VIDIOCSFREQ and the close. Index 2 is
    // therefore the second VIDIOCGCAP, the failing one, and index 4 the first VIDIOCSFREQ. Failed
    // requests are logged too.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[2].name, "VIDIOCGCAP");
    EXPECT_EQ(log[2].error, EIO);
    EXPECT_EQ(log[4].args, "3508");
    EXPECT_EQ(log[4].error, EBUSY);
    EXPECT_LE(log[0].time, log[6].time);
    // the same lines in the state folder, for other processes' tests
    std::string file = fixture::readFile(session.stateFolder() + "/requests.log");
    // The two spaces before the arrow are right: the arguments stand between them, and this
    // request logs none.
    EXPECT_NE(file.find(" /dev/video0 VIDIOCGCAP  -> EIO\n"), std::string::npos) << file;
    EXPECT_NE(file.find(" /dev/video0 VIDIOCSFREQ 3508 -> 0\n"), std::string::npos) << file;
}

// The frequency and the frame buffer set through one descriptor must still be there after a
// restart. The overlay tests rely on this when they read back what a separate tunerprep process
// has set.
TEST(CardRegisters, PersistInTheStateFolder)
{
    fixture::Session session(fixture::kStandardMachine);
    emu::restart();
    int fd = devio::open("/dev/video0", O_RDWR);
    unsigned long f = 3508;
    ASSERT_EQ(devio::ioctl(fd, v4l1::VIDIOCSFREQ, &f), 0);
    // The fields are base, height, width, depth and bytes per line, where 4096 is 1024 pixels of 4
    // bytes.
    v4l1::video_buffer b{reinterpret_cast<void *>(0xd8000190ul), 768, 1024, 32, 4096};
    ASSERT_EQ(devio::ioctl(fd, v4l1::VIDIOCSFBUF, &b), 0);
    devio::close(fd);

    emu::restart(); // as another process would see the card
    fd = devio::open("/dev/video0", O_RDWR);
    // Starts at 0, so a request that succeeds without writing the value is noticed.
    unsigned long got = 0;
    ASSERT_EQ(devio::ioctl(fd, v4l1::VIDIOCGFREQ, &got), 0);
    EXPECT_EQ(got, 3508u);
    v4l1::video_buffer read{};
    ASSERT_EQ(devio::ioctl(fd, v4l1::VIDIOCGFBUF, &read), 0);
    EXPECT_EQ(read.base, b.base);
    EXPECT_EQ(read.bytesperline, 4096);
    EXPECT_EQ(read.depth, 32);
    devio::close(fd);
}

} // namespace
