// The Video4Linux device object on the emulated card: every operation's
// requests, its warning when the request fails, and the edge cases.
#include <QString>
#include <QtGlobal>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "fixture/display.h"
#include "merovia/emu.h"
#include "merovia/tvpicture.h"
#include "v4lxif.h"
// Xlib last: its macros clash with the names above
#include "pixelformats.h"

using namespace v4l1;

namespace
{

// Checks the device object from outside: a test describes a machine to the emulator, builds the
// object, calls it, then compares the requests the emulator logged and the warnings Qt's message
// handler caught. The handler is a plain function, so it reaches the running test's list through
// this pointer, and while the pointer is null warnings are dropped. Machine text must be set and
// the emulator restarted before the object is built, because construction already talks to the
// card. The overlay format tests instead run a separate probe program against an X server of their
// own and read its output and exit status.
std::vector<std::string> *warnings = nullptr;

// While this handler is installed nothing reaches Qt's usual output. Messages below or above
// warning level are discarded, so a test cannot see them in its list.
void collect(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (warnings && type == QtWarningMsg)
        warnings->push_back(text.toStdString());
}

class Device : public testing::Test
{
  protected:
    Device() { previous_ = qInstallMessageHandler(collect); }
    // The order matters: the object is destroyed while the handler and the list are still in
    // place, since its destructor can warn. Clearing the pointer last keeps a later message from
    // being written into a list that no longer exists.
    ~Device() override
    {
        device_.reset();
        qInstallMessageHandler(previous_);
        warnings = nullptr;
    }
    // Gives a test a freshly built object with empty logs. A test may call it again. Tests that
    // look at construction itself do not use it, because it throws away what construction logged.
    void open(const std::string &machine = fixture::kStandardMachine,
              const char *path = "/dev/video0")
    {
        session_.setMachine(machine);
        // Settings the card kept from an earlier run would otherwise show up in the values the new
        // object reads and sends back. It has to happen before the restart.
        fixture::run({"rm", "-rf", session_.stateFolder()}); // a card fresh from the factory
        emu::restart();
        warnings = &seen_;
        // On a second call the new object is built first and the old one is destroyed by the
        // assignment. Both clearing steps therefore come after this line, so that neither the new
        // constructor's nor the old destructor's traffic is left in the logs.
        device_ = std::make_unique<v4l1if>(path, 0, 0);
        seen_.clear();
        emu::clearRequests();
    }
    // Requests since the last call, as "NAME args".
    std::vector<std::string> requests()
    {
        std::vector<std::string> out;
        for (auto &r : emu::requests())
            out.push_back(r.name + (r.args.empty() ? "" : " " + r.args));
        emu::clearRequests();
        return out;
    }
    std::vector<std::string> takeWarnings()
    {
        auto w = seen_;
        seen_.clear();
        return w;
    }

    // Declared before the object, so the session with its folders outlives it and is still there
    // when the destructor sends its last requests.
    fixture::Session session_{fixture::kStandardMachine};
    std::vector<std::string> seen_;
    std::unique_ptr<v4l1if> device_;
    QtMessageHandler previous_ = nullptr;
};

// One operation, used twice: once undisturbed, where the log must equal the requests, and once
// with the named request failing, where the warnings must match in text and order.
struct Row {
    const char *what;
    std::function<void(v4l1if &)> call;
    std::vector<std::string> requests; // as logged, in order
    const char *failing;               // the request made to fail
    std::vector<std::string> warnings; // then
    // Asked after the failed call, to show that a refused setting is not reported as if it had
    // taken effect. Null skips the question. It may send requests of its own, as the injected
    // fault has been used up by then.
    std::function<bool(v4l1if &)> unchanged;
};

TEST_F(Device, EveryOperationsRequestsAndWarnings)
{
    const std::string audio0 = "VIDIOCGAUDIO audio=0", tuner0 = "VIDIOCGTUNER tuner=0";
    const std::string picture = "VIDIOCSPICT brightness=32768 hue=32768 colour=32768 "
                                "contrast=32768 whiteness=32768 depth=16 palette=5";
    // The picture rows show the scaling to the card's 16-bit range. Brightness and hue are signed:
    // (10 + 128) * 256 = 35328, and -128 gives 0. Contrast and colour are not: 216 * 128 = 27648
    // and 254 * 128 = 32512. Each request carries the whole picture record, so the other fields
    // must appear unchanged. The function named in a warning is not always the one called:
    // setChannelNorm is reported as ::setChannel, and setOverlayFormat as ::v4l1if.
    const Row rows[] = {
        {"setCapture",
         [](v4l1if &d) { d.setCapture(true); },
         {"VIDIOCCAPTURE 1"},
         "VIDIOCCAPTURE",
         {"v4l1: VIDIOCCAPTURE in ::setCapture"},
         nullptr},
        {"setFreq",
         [](v4l1if &d) { d.setFreq(3508); },
         {"VIDIOCSFREQ 3508"},
         "VIDIOCSFREQ",
         {"v4l1: VIDIOC_S_FREQ in ::setFreq"},
         nullptr},
        {"setBrightness",
         [](v4l1if &d) { d.setBrightness(10); },
         {"VIDIOCSPICT brightness=35328 hue=32768 colour=32768 contrast=32768 whiteness=32768 "
          "depth=16 palette=5"},
         "VIDIOCSPICT",
         {"v4l1: VIDIOC_S_PICT in ::setBrightness"},
         nullptr},
        {"setContrast",
         [](v4l1if &d) { d.setContrast(216); },
         {"VIDIOCSPICT brightness=32768 hue=32768 colour=32768 contrast=27648 whiteness=32768 "
          "depth=16 palette=5"},
         "VIDIOCSPICT",
         {"v4l1: VIDIOC_S_PICT in ::setContrast"},
         nullptr},
        {"setColor",
         [](v4l1if &d) { d.setColor(254); },
         {"VIDIOCSPICT brightness=32768 hue=32768 colour=32512 contrast=32768 whiteness=32768 "
          "depth=16 palette=5"},
         "VIDIOCSPICT",
         {"v4l1: VIDIOC_S_PICT in ::setColor"},
         nullptr},
        {"setHue",
         [](v4l1if &d) { d.setHue(-128); },
         {"VIDIOCSPICT brightness=32768 hue=0 colour=32768 contrast=32768 whiteness=32768 "
          "depth=16 palette=5"},
         "VIDIOCSPICT",
         {"v4l1: VIDIOC_S_PICT in ::setHue"},
         nullptr},
        {"setChannel",
         [](v4l1if &d) { d.setChannel(1); },
         {"VIDIOCSCHAN channel=1 norm=0"},
         "VIDIOCSCHAN",
         {"v4l1: VIDIOC_S_CHAN in ::setChannel"},
         nullptr},
        {"setChannelNorm",
         [](v4l1if &d) { d.setChannelNorm(1); },
         {"VIDIOCSCHAN channel=0 norm=1"},
         "VIDIOCSCHAN",
         {"v4l1: VIDIOC_S_CHAN in ::setChannel"},
         [](v4l1if &d) { return d.getChannelNorm() == 0; }},
        {"setTunerMode",
         [](v4l1if &d) { d.setTunerMode(2); },
         {"VIDIOCSTUNER tuner=0 mode=2"},
         "VIDIOCSTUNER",
         {"v4l1: VIDIOC_S_TUNER in ::setTunerMode",
          "v4l1: Use ::setChannelNorm to set input NORM in ::setTunerMode"},
         nullptr},
        {"setMute",
         [](v4l1if &d) { d.setMute(false); },
         {audio0, "VIDIOCSAUDIO audio=0 volume=65535 flags=6 mode=1"},
         "VIDIOCSAUDIO",
         {"v4l1: VIDIOC_S_AUDIO in ::setMute"},
         [](v4l1if &d) { return d.getMute(); }},
        {"setMute (reading)",
         [](v4l1if &d) { d.setMute(false); },
         {audio0, "VIDIOCSAUDIO audio=0 volume=65535 flags=6 mode=1"},
         "VIDIOCGAUDIO",
         {"v4l1: VIDIOC_G_AUDIO in ::setMute"},
         nullptr},
        {"setVolume",
         [](v4l1if &d) { d.setVolume(1000); },
         {"VIDIOCSAUDIO audio=0 volume=1000 flags=7 mode=1"},
         "VIDIOCSAUDIO",
         {"v4l1: VIDIOC_S_AUDIO in ::setVolume"},
         [](v4l1if &d) { return d.getVolume() == 65535; }},
        {"setAudioMode",
         [](v4l1if &d) { d.setAudioMode(2); },
         {"VIDIOCSAUDIO audio=0 volume=65535 flags=7 mode=2"},
         "VIDIOCSAUDIO",
         {"v4l1: VIDIOC_S_AUDIO in ::setAudioMode"},
         [](v4l1if &d) { return d.getAudioMode() == 1; }},
        {"setOverlayFormat",
         [](v4l1if &d) { d.setOverlayFormat(4); },
         {"VIDIOCSPICT brightness=32768 hue=32768 colour=32768 contrast=32768 whiteness=32768 "
          "depth=16 palette=3"},
         "VIDIOCSPICT",
         {"v4l1: VIDIOC_S_PICT in ::v4l1if"},
         nullptr},
        {"getTunerMode",
         [](v4l1if &d) { d.getTunerMode(); },
         {tuner0},
         "VIDIOCGTUNER",
         {"v4l1: VIDIOC_G_TUNER in ::getTunerMode"},
         nullptr},
        {"getTunerSignal",
         [](v4l1if &d) { d.getTunerSignal(); },
         {tuner0},
         "VIDIOCGTUNER",
         {"v4l1: VIDIOC_G_TUNER in ::getTunerSignal"},
         nullptr},
        {"getTunerFlags",
         [](v4l1if &d) { d.getTunerFlags(); },
         {tuner0},
         "VIDIOCGTUNER",
         {"v4l1: VIDIOC_G_TUNER in ::getTunerFlags"},
         nullptr},
        {"capTunerStereo",
         [](v4l1if &d) { d.capTunerStereo(); },
         {tuner0},
         "VIDIOCGTUNER",
         {"v4l1: VIDIOC_G_TUNER in ::getTunerMode"},
         nullptr},
        {"capTunerNorm",
         [](v4l1if &d) { d.capTunerNorm(); },
         {tuner0},
         "VIDIOCGTUNER",
         {"v4l1: VIDIOC_G_TUNER in ::getTunerMode"},
         nullptr},
        {"getMute",
         [](v4l1if &d) { d.getMute(); },
         {audio0},
         "VIDIOCGAUDIO",
         {"v4l1: VIDIOC_G_AUDIO in ::getMute"},
         nullptr},
        {"getVolume",
         [](v4l1if &d) { d.getVolume(); },
         {audio0},
         "VIDIOCGAUDIO",
         {"v4l1: VIDIOC_G_AUDIO in ::getVolume"},
         nullptr},
        {"getAudioMode",
         [](v4l1if &d) { d.getAudioMode(); },
         {audio0},
         "VIDIOCGAUDIO",
         {"v4l1: VIDIOC_G_AUDIO in ::getAudioMode"},
         nullptr},
        {"capAudioVolume",
         [](v4l1if &d) { d.capAudioVolume(); },
         {audio0},
         "VIDIOCGAUDIO",
         {"v4l1: VIDIOC_G_AUDIO in ::capAudioVolume"},
         nullptr},
        {"capAudioMutable",
         [](v4l1if &d) { d.capAudioMutable(); },
         {audio0},
         "VIDIOCGAUDIO",
         {"v4l1: VIDIOC_G_AUDIO in ::capAudioMutable"},
         nullptr},
        {"setCapAClip",
         [](v4l1if &d) {
             d.resetClips();
             // The corners become position and size, and the last two arguments are subtracted
             // from the position: 20 - 4 = 16, 30 - 8 = 22, 60 - 20 = 40 and 50 - 30 = 20, which
             // is the "16,22,40,20" expected below.
             d.addClip(20, 30, 60, 50, 4, 8);
             // Setting the window sends nothing by itself; the single VIDIOCSWIN comes from the
             // setCapAClip call that follows.
             d.setCapAWindow(100, 200, 320, 240);
             d.setCapAClip(true);
         },
         {"VIDIOCSWIN x=100 y=200 width=320 height=240 chromakey=0 flags=0 clipcount=1 "
          "clips=16,22,40,20"},
         "VIDIOCSWIN",
         {"v4l1: VIDIOC_S_WIN in ::setCapAClip"},
         [](v4l1if &d) { return d.getWindowWidth() == 320 && d.getWindowHeight() == 240; }},
        {"nextFrame",
         [](v4l1if &d) { d.nextFrame(true); },
         {"VIDIOCMCAPTURE frame=1 width=0 height=0 format=0"},
         "VIDIOCMCAPTURE",
         {"v4l1: VIDIOCMCAPTURE in ::grabOne: Input/output error"},
         [](v4l1if &d) { return d.grabsIssued() == 0; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A new object and a cleared card for each row, so that no row depends on the settings
        // left by the one before.
        open();
        row.call(*device_);
        auto sent = requests();
        // a grab of an unset size is refused by the card: only the request matters here
        if (std::string(row.what) == "nextFrame")
            sent.resize(1);
        EXPECT_EQ(sent, row.requests);
        std::vector<std::string> quiet;
        // This call gives its hint about the norm even when the request succeeds, so the
        // undisturbed run is not silent.
        if (std::string(row.what) == "setTunerMode")
            quiet = {"v4l1: Use ::setChannelNorm to set input NORM in ::setTunerMode"};
        if (std::string(row.what) != "nextFrame") {
            EXPECT_EQ(takeWarnings(), quiet);
        }

        open();
        // Injected only after the object is built: construction sends some of the same requests,
        // such as VIDIOCSPICT and VIDIOCSAUDIO, and would otherwise use up the single failure.
        emu::injectFault("/dev/video0", row.failing, 1, EIO);
        row.call(*device_);
        EXPECT_EQ(takeWarnings(), row.warnings);
        if (row.unchanged) {
            EXPECT_TRUE(row.unchanged(*device_));
        }
    }
}

// A refused change must not linger in the object's copy of the picture settings. If it did, the
// next successful request, for another setting, would carry brightness 35328 to the card along
// with the new hue.
TEST_F(Device, FailedPictureRequestKeepsTheRecord)
{
    open();
    emu::injectFault("/dev/video0", "VIDIOCSPICT", 1, EIO);
    device_->setBrightness(10);
    // Drops the failed brightness request from the log, so the comparison below sees the hue
    // request alone.
    requests();
    device_->setHue(-128); // carries the old brightness
    EXPECT_EQ(requests(),
              std::vector<std::string>{"VIDIOCSPICT brightness=32768 hue=0 colour=32768 "
                                       "contrast=32768 whiteness=32768 depth=16 "
                                       "palette=5"});
}

// EAGAIN on a grab is treated as a passing condition: no frame, a warning of its own wording, and
// no change in the count of issued grabs, so that issued and waited stay in step and the next call
// can succeed.
TEST_F(Device, GrabAgainWhenTheChipCannotSync)
{
    open();
    int w = 64, h = 48;
    device_->setupGrab(true, &w, &h, VIDEO_PALETTE_RGB24);
    takeWarnings();
    emu::injectFault("/dev/video0", "VIDIOCMCAPTURE", 1, EAGAIN);
    int issued = device_->grabsIssued();
    EXPECT_EQ(device_->nextFrame(true), nullptr);
    EXPECT_EQ(takeWarnings(), std::vector<std::string>{"v4l1: Grabber chip can't sync"});
    EXPECT_EQ(device_->grabsIssued(), issued);
    EXPECT_NE(device_->nextFrame(true), nullptr); // the next one comes
    // Here the grab is accepted and the wait for it fails, which is reported separately and with
    // the number of the frame.
    emu::injectFault("/dev/video0", "VIDIOCSYNC", 1, EIO);
    device_->nextFrame(true);
    EXPECT_EQ(takeWarnings(), std::vector<std::string>{"v4l1: VIDIOCSYNC in ::grabWait (frame 1)"});
}

TEST_F(Device, ConstructionReadsTheCard)
{
    open();
    EXPECT_TRUE(device_->isOk());
    EXPECT_STREQ(device_->getDeviceName(), "BT878 (emulated)");
    EXPECT_EQ(device_->numInputs(), 3);
    EXPECT_EQ(device_->numAudios(), 2);
    EXPECT_TRUE(device_->capChannelTuner(0));
    EXPECT_FALSE(device_->capChannelTuner(1));
    // Indexes outside the inputs or audio entries are answered with false or an empty string, so
    // callers may ask without checking the range first.
    EXPECT_FALSE(device_->capChannelTuner(7)); // no such input
    EXPECT_TRUE(device_->capChannelAudio(1));
    EXPECT_FALSE(device_->capChannelAudio(2));
    EXPECT_STREQ(device_->getChannelName(1), "Composite1");
    EXPECT_STREQ(device_->getChannelName(-1), "");
    EXPECT_EQ(device_->getChannelType(), VIDEO_TYPE_TV);
    EXPECT_EQ(device_->overlayFormat(), 8); // 24-bit X server, 32 bits a pixel
    int low, high;
    device_->getTunerRange(&low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 65535);
    int minW, minH, maxW, maxH;
    device_->getMinMaxSize(&minW, &minH, &maxW, &maxH);
    EXPECT_EQ(std::vector<int>({minW, minH, maxW, maxH}), std::vector<int>({48, 32, 768, 576}));
    // The largest size depends on the norm, 768 x 576 under norm 0 and 640 x 480 under norm 1, so
    // a size limit read earlier is out of date once the norm changes.
    device_->setChannelNorm(1);
    device_->getMinMaxSize(&minW, &minH, &maxW, &maxH);
    EXPECT_EQ(std::vector<int>({maxW, maxH}), std::vector<int>({640, 480}));
    // the sound starts muted
    EXPECT_TRUE(device_->getMute());
}

// Builds the object by hand because open() would clear the very log examined here. The three
// VIDIOCGCHAN and two VIDIOCGAUDIO requests match the three inputs and two audio entries of the
// standard machine.
TEST_F(Device, ConstructionRequestsInOrder)
{
    session_.setMachine(fixture::kStandardMachine);
    emu::restart();
    warnings = &seen_;
    device_ = std::make_unique<v4l1if>("/dev/video0", 0, 0);
    std::vector<std::string> names;
    for (auto &r : emu::requests())
        names.push_back(r.name);
    EXPECT_EQ(names, std::vector<std::string>(
                         {"open", "VIDIOCGCAP", "VIDIOCGCHAN", "VIDIOCGCHAN", "VIDIOCGCHAN",
                          "VIDIOCSCHAN", "VIDIOCGAUDIO", "VIDIOCGAUDIO", "VIDIOCSAUDIO",
                          "VIDIOCSAUDIO", "VIDIOCGTUNER", "VIDIOCGWIN", "VIDIOCGPICT",
                          "VIDIOCGFBUF", "VIDIOCSPICT", "VIDIOCGMBUF", "mmap"}));
    EXPECT_EQ(seen_, std::vector<std::string>());
    // Separates the two halves: what is logged from here on comes from the destructor alone.
    emu::clearRequests();
    device_.reset();
    names.clear();
    for (auto &r : emu::requests())
        names.push_back(r.name + " " + r.args);
    // Leaving the card quiet is part of the contract. Both audio entries are sent with the mute
    // bit set (7 and 3 are odd), capture is switched off, and the buffer is unmapped before the
    // descriptor is closed.
    EXPECT_EQ(names,
              std::vector<std::string>({"VIDIOCSAUDIO audio=0 volume=65535 flags=7 mode=1",
                                        "VIDIOCSAUDIO audio=1 volume=65535 flags=3 mode=1",
                                        "VIDIOCCAPTURE 0", "munmap length=3538944", "close "}));
}

// A failed open does not stop the constructor: it goes on through its steps and each failing
// request adds its own warning, so isOk() is the way to tell. The object can still be called
// afterwards.
TEST_F(Device, MissingDeviceWarnsOncePerRequest)
{
    emu::restart();
    warnings = &seen_;
    device_ = std::make_unique<v4l1if>("/dev/video3", 0, 0);
    EXPECT_FALSE(device_->isOk());
    EXPECT_EQ(seen_, std::vector<std::string>(
                         {"v4lx: Error opening v4lx device /dev/video3: No such file or directory "
                          "in ::v4lxif",
                          "v4l1: VIDIOC_G_CAP in ::v4l1if",
                          "v4l1: you need a newer bttv version (>= 0.5.14)",
                          "v4l1: VIDIOC_G_WIN in ::v4l1if", "v4l1: VIDIOC_G_PICT in ::v4l1if",
                          "v4l1: ioctl VIDIOC_G_FBUF in ::v4l1if",
                          "v4l1: VIDIOC_S_PICT in ::v4l1if", "v4l1: VIDIOC_G_MBUF in ::v4l1if",
                          "v4l1: unable to allocate memory for snap shots and video clips!"}));
    seen_.clear();
    device_->setFreq(772);
    device_->setCapture(true);
    // With no buffer mapped this returns null and adds no warning, which is why only two are
    // expected below.
    EXPECT_EQ(device_->nextFrame(false), nullptr);
    EXPECT_EQ(seen_, std::vector<std::string>({"v4l1: VIDIOC_S_FREQ in ::setFreq",
                                               "v4l1: VIDIOCCAPTURE in ::setCapture"}));
    seen_.clear();
    device_.reset();
    // Just the last warning is compared, as the destructor's earlier requests may warn too.
    EXPECT_EQ(seen_.back(),
              "v4l1: Error closing the v4lx device /dev/video3: Bad file descriptor in ::v4lxif");
}

TEST_F(Device, TunerRangeOfBigTunersIsTheUsualOne)
{
    std::string machine = fixture::kStandardMachine;
    // One past the range accepted as it stands: a top of 65535 is passed on unchanged in the
    // construction test, while 65536 makes the object answer 142 to 32767. If the text were no
    // longer in the standard machine, replace() would throw and the test would fail rather than
    // pass unnoticed.
    machine.replace(machine.find("high=65535"), 10, "high=65536");
    open(machine);
    int low, high;
    device_->getTunerRange(&low, &high);
    EXPECT_EQ(low, 142);
    EXPECT_EQ(high, 32767);
}

TEST_F(Device, ClipsAreKeptToAHundredAndOnlyWhereTheCardClips)
{
    open();
    // addClip returns the number of clips held after the call. It grows to 100 and stays there:
    // for i = 100 the expected value is min(101, 100).
    for (int i = 0; i < 101; i++)
        EXPECT_EQ(device_->addClip(i, 0, i + 1, 10, 0, 0), std::min(i + 1, 100));
    EXPECT_TRUE(device_->clipsChanged());
    EXPECT_EQ(device_->setCapAWindow(0, 0, 768, 576), 100);
    device_->setCapAClip(true);
    auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("clipcount=100 clips=0,0,1,10;"), std::string::npos);
    EXPECT_EQ(sent[0].find("100,0,1,10"), std::string::npos) << "the 101st clip was sent";
    // the same clips again change nothing
    device_->resetClips();
    // A reset remembers the previous list to compare with. Nothing counts as changed while the new
    // clips repeat the old ones in order, even though one clip now stands against a hundred; the
    // second clip, 5,5 instead of 1,0, makes the difference.
    EXPECT_FALSE(device_->clipsChanged());
    device_->addClip(0, 0, 1, 10, 0, 0);
    EXPECT_FALSE(device_->clipsChanged());
    device_->addClip(5, 5, 6, 6, 0, 0);
    EXPECT_TRUE(device_->clipsChanged());
    // without clips the window goes alone, and the clips stay for later
    device_->setCapAWindow(0, 0, 768, 576);
    // Switching clipping off sends a count of 0 but does not empty the list, so switching it on
    // again sends both clips without adding them anew.
    device_->setCapAClip(false);
    device_->setCapAClip(true);
    sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find("clipcount=0"), std::string::npos);
    EXPECT_NE(sent[1].find("clipcount=2 clips=0,0,1,10;5,5,1,1"), std::string::npos) << sent[1];

    std::string machine = fixture::kStandardMachine;
    // Takes the clipping ability away from the emulated card. addClip then stores nothing and
    // returns 0, so no change is ever signalled.
    machine.replace(machine.find("clipping,"), 9, "");
    open(machine);
    EXPECT_EQ(device_->addClip(0, 0, 10, 10, 0, 0), 0);
    EXPECT_FALSE(device_->clipsChanged());
}

// The first unhurried call issues two grabs and waits for one. After that each call issues one and
// waits for the other, so the card fills one half of the buffer while the caller reads the other.
TEST_F(Device, DoubleBufferedGrabbing)
{
    open();
    int w = 320, h = 240;
    device_->setupGrab(true, &w, &h, VIDEO_PALETTE_RGB24);
    // one frame at once: requested, waited for
    EXPECT_EQ(device_->grabsIssued(), 1);
    EXPECT_EQ(device_->grabsWaited(), 1);
    requests();
    char *first = device_->nextFrame(false);
    char *second = device_->nextFrame(false);
    EXPECT_EQ(requests(), std::vector<std::string>({
                              "VIDIOCMCAPTURE frame=1 width=320 height=240 format=4",
                              "VIDIOCMCAPTURE frame=0 width=320 height=240 format=4",
                              "VIDIOCSYNC 1",
                              "VIDIOCMCAPTURE frame=1 width=320 height=240 format=4",
                              "VIDIOCSYNC 0",
                          }));
    // The 1 taken off is the grab made by setupGrab. Three issued against two waited for means
    // that frame 1 is still outstanding here.
    EXPECT_EQ(device_->grabsIssued() - 1, 3);
    EXPECT_EQ(device_->grabsWaited() - 1, 2);
    ASSERT_TRUE(first && second);
    // The pointers lead into the mapped buffer and are not copies. The first call returned frame
    // 1, in the upper half, and the second frame 0, at the start, hence minus half of 3538944, or
    // -1769472. A frame has to be used before its half is grabbed again.
    EXPECT_EQ(second - first, -std::ptrdiff_t(3538944 / 2));
    // the frame is the card's picture (input 0 at frequency 0: noise)
    // and the outstanding grab is waited for at the end
    device_.reset();
    auto log = requests();
    EXPECT_NE(std::find(log.begin(), log.end(), "VIDIOCSYNC 1"), log.end());
}

TEST_F(Device, GrabbedFramesAreTheCardsPicture)
{
    open();
    device_->setFreq(884);
    int w = 192, h = 144;
    device_->setupGrab(true, &w, &h, VIDEO_PALETTE_RGB24);
    char *frame = device_->nextFrame(true);
    ASSERT_TRUE(frame);
    std::vector<char> rgb(std::size_t(w) * h * 3);
    // The grabbed bytes are reordered before the comparison, since the reference picture is
    // rendered as red, green, blue, which is also what the P6 files hold.
    swapRGB24(rgb.data(), frame, w, h);
    std::vector<std::uint8_t> want(rgb.size());
    tvpicture::Scene s;
    s.kind = tvpicture::Scene::Station;
    s.number = 3;
    tvpicture::render(s, w, h, want.data());
    auto ppm = [&](const std::string &name, const void *data) {
        std::string path = session_.folder() + "/" + name;
        fixture::writeFile(path, "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" +
                                     std::string(static_cast<const char *>(data), rgb.size()));
        return path;
    };
    // ImageMagick's compare writes the count for the AE metric to its error output, so "0" there
    // means that no pixel differs. "null:" discards the difference image.
    fixture::Run r = fixture::run({"compare", "-metric", "AE", ppm("grabbed.ppm", rgb.data()),
                                   ppm("reference.ppm", want.data()), "null:"});
    EXPECT_EQ(r.err, "0") << "pixels that differ";
}

TEST_F(Device, NextFrameWithoutAGrabBufferOrOutsideIt)
{
    // With mmap refused the object is still built, but has no room for frames. setupGrab must then
    // issue nothing, and nextFrame must return null instead of a pointer into memory that was
    // never mapped.
    session_.setMachine(std::string(fixture::kStandardMachine) +
                        "fault device=/dev/video0 request=mmap errno=ENOMEM\n");
    emu::restart();
    warnings = &seen_;
    device_ = std::make_unique<v4l1if>("/dev/video0", 0, 0);
    EXPECT_EQ(seen_.back(), "v4l1: unable to allocate memory for snap shots and video clips!");
    int w = 64, h = 48;
    device_->setupGrab(true, &w, &h, VIDEO_PALETTE_RGB24);
    EXPECT_EQ(device_->nextFrame(true), nullptr);
    EXPECT_EQ(device_->grabsIssued(), 0);
}

TEST_F(Device, AudioPastTheEntriesDoesNothing)
{
    open();
    // Input 2 selects audio entry 2, while the valid entries are 0 and 1. Setters then do nothing
    // and getters return 0 or false, with neither a request nor a warning.
    device_->setChannel(2); // the third input: two audio entries only
    EXPECT_EQ(device_->getAudio(), 2);
    requests();
    takeWarnings();
    device_->setMute(false);
    device_->setVolume(100);
    device_->setAudioMode(2);
    EXPECT_EQ(device_->getVolume(), 0);
    EXPECT_EQ(device_->getAudioMode(), 0);
    EXPECT_FALSE(device_->getMute());
    EXPECT_FALSE(device_->capAudioVolume());
    EXPECT_FALSE(device_->capAudioMutable());
    EXPECT_EQ(requests(), std::vector<std::string>());
    EXPECT_EQ(takeWarnings(), std::vector<std::string>());
}

TEST_F(Device, AudioModesAndTheirNames)
{
    const std::pair<int, const char *> names[] = {
        {0, "autodetection"}, {1, "mono"},       {2, "stereo"}, {3, "???"},
        {4, "language 1"},    {8, "language 2"}, {7, "???"}};
    for (auto &n : names)
        EXPECT_STREQ(audioModeName(n.first), n.second);
    open();
    device_->setFreq(3508);
    EXPECT_TRUE(device_->capTunerStereo());
    // construction gave the entry back the mono it read; automatic detects stereo
    EXPECT_EQ(device_->getAudioMode(), VIDEO_SOUND_MONO);
    device_->setAudioMode(0);
    // What is read back is the mode the card detected, not the 0 that was set, so the two need not
    // be equal.
    EXPECT_EQ(device_->getAudioMode(), VIDEO_SOUND_STEREO);
    device_->setAudioMode(VIDEO_SOUND_LANG2);
    EXPECT_EQ(device_->getAudioMode(), VIDEO_SOUND_LANG2);
}

TEST(DeviceInstance, OneObjectUntilItIsDestroyed)
{
    fixture::Session session(fixture::kStandardMachine);
    emu::restart();
    v4lxif *first = v4lxif::instance("/dev/video0", 0, 0);
    // While an object exists the arguments are ignored, even an empty path. Only after it is
    // deleted does a call build one for the path given, as the second half shows with a device
    // that cannot be opened.
    EXPECT_EQ(v4lxif::instance("", 16, 3), first);
    EXPECT_TRUE(first->isOk());
    delete first;
    v4lxif *second = v4lxif::instance("/dev/video3", 0, 0);
    EXPECT_FALSE(second->isOk());
    delete second;
}

// ---- the overlay format against the X server ----

struct Probe {
    int status;
    std::string out, err;
};

// A child process is needed because the object may end its program, which here would end the whole
// test run. DISPLAY is passed explicitly so that the probe talks to the server under test and not
// to the program's own.
Probe probe(const fixture::Display &display, const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {DEVICE_PROBE, "/dev/video0"};
    argv.insert(argv.end(), args.begin(), args.end());
    fixture::Run r = fixture::run(argv, {"DISPLAY=" + display.name()});
    return Probe{r.status, r.out, r.err};
}

TEST(OverlayFormat, FollowsTheDepthOfTheXServer)
{
    fixture::Session session(fixture::kStandardMachine);
    const std::pair<int, const char *> depths[] = {
        {8, "format 1\n"}, {15, "format 3\n"}, {16, "format 4\n"}, {24, "format 8\n"}};
    for (auto &d : depths) {
        fixture::DisplayOptions options;
        options.depth = d.first;
        options.windowManager = false;
        // no Composite: its 32-bit visuals would be the deepest on every server
        options.serverArguments = {"-extension", "Composite"};
        // A new server for each depth, as the depth is fixed when a server starts. It ends with
        // the loop body.
        fixture::Display display(options);
        Probe p = probe(display, {});
        EXPECT_EQ(p.status, 0) << p.err;
        EXPECT_EQ(p.out, d.second) << "depth " << d.first;
        // a forced format wins
        p = probe(display, {"0", "7"});
        EXPECT_EQ(p.out, "format 7\n");
        // The number 11 is not accepted as a format, so the choice falls back to the one made from
        // the depth, in contrast to the 7 above.
        p = probe(display, {"0", "11"});
        EXPECT_EQ(p.out, d.second);
    }
}

TEST(OverlayFormat, DgaMustAgreeWithTheCard)
{
    fixture::Session session(fixture::kStandardMachine);
    fixture::DisplayOptions options;
    options.windowManager = false;
    fixture::Display display(options);
    auto tunerprep = [&](std::vector<std::string> args) {
        args.insert(args.begin(), TUNERPREP);
        return fixture::run(args, {"DISPLAY=" + display.name()}).status;
    };
    const std::string dga = "dga base=0xd8000000 width=1024 ram=8192\n";
    // The columns are the DGA answer, tunerprep's arguments, the probe's arguments, its exit
    // status and lines its error output must contain. In "depth" the card is set to 16 bits
    // against the server's 32, so the line lengths differ as well: 1024 * 2 = 2048 against 1024 *
    // 4 = 4096. The same setting passes in "forced bits per pixel", where the probe is told 16.
    const struct {
        const char *what;
        std::string machine;
        std::vector<std::string> tunerprep, probe;
        int status;
        std::vector<std::string> lines;
    } cases[] = {
        {"agreeing", dga, {"-q", "-l", "/dev/video0"}, {}, 0, {}},
        {"base",
         "dga base=0xe0000000 width=1024 ram=8192\n",
         {"-q", "-l", "/dev/video0"},
         {},
         1,
         {"v4l1: Video4Linux and DGA disagree about the framebuffer base",
          "v4l1: Video4Linux: 0xd8000000, dga: 0xe0000000!"}},
        {"small shift", dga, {"-q", "-l", "/dev/video0", "-s", "400"}, {}, 0, {}},
        {"depth",
         dga,
         {"-q", "-l", "/dev/video0", "-b", "16"},
         {},
         1,
         {"v4l1: Video4Linux and DGA disagree about the color depth",
          "v4l1: Video4Linux: 16, DGA: 32.", "v4l1: Is tunerprep installed correctly?",
          "v4l1: Video4Linux and DGA disagree about the screen size",
          "v4l1: Video4Linux: 1024x768x2048, DGA: 1024x768x4096!",
          "v4l1: Is tunerprep installed correctly?"}},
        {"forced bits per pixel", dga, {"-q", "-l", "/dev/video0", "-b", "16"}, {"16"}, 0, {}},
        {"line width",
         "dga base=0xd8000000 width=1024 ram=8192\n",
         {"-q", "-l", "/dev/video0"},
         {},
         1,
         {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // What tunerprep stored for one case must not be found by the next.
        fixture::run({"rm", "-rf", session.stateFolder()});
        // tunerprep sees the machine without the DGA answer under test
        session.setMachine(std::string(fixture::kStandardMachine) + dga);
        ASSERT_EQ(tunerprep(c.tunerprep), 0);
        std::string machine = std::string(fixture::kStandardMachine) + c.machine;
        // This case gets its machine here: a DGA width of 1280 gives lines of 1280 * 4 = 5120
        // bytes against the card's 4096, although the visible size is the same.
        if (std::string(c.what) == "line width")
            machine = std::string(fixture::kStandardMachine) +
                      "dga base=0xd8000000 width=1280 ram=8192\n";
        session.setMachine(machine);
        Probe p = probe(display, c.probe);
        EXPECT_EQ(p.status, c.status) << p.err;
        for (auto &line : c.lines)
            EXPECT_NE(p.err.find(line + "\n"), std::string::npos) << line << "\n" << p.err;
        if (std::string(c.what) == "line width") {
            EXPECT_NE(p.err.find("v4l1: Video4Linux: 1024x768x4096, DGA: 1024x768x5120!"),
                      std::string::npos)
                << p.err;
        }
    }
}

// A base of zero stops the probe with an error, before there is any question of agreeing with the
// card.
TEST(OverlayFormat, DgaBaseZeroIsFatal)
{
    fixture::Session session(std::string(fixture::kStandardMachine) + "dga base=0 width=1024\n");
    fixture::DisplayOptions options;
    options.windowManager = false;
    fixture::Display display(options);
    Probe p = probe(display, {});
    EXPECT_NE(p.status, 0);
    EXPECT_NE(p.err.find("v4l1: can not allocate frame buffer base: 0x0"), std::string::npos)
        << p.err;
}

} // namespace
