// The clip recorder's window, view and options under the display fixture:
// recordings of the emulated card by the Record button, checked with
// ffprobe and against the pattern generator's picture, the view's lists
// and size rules, and the frames page's derived duration.
#include "clipoptions.h"
#include "clipstreamer.h"
#include "rcfile.h"
#include "v4lxif.h"

#include "fixture/display.h"
#include "merovia/emu.h"
#include "merovia/tvpicture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

// Records clips from the emulated card through the real buttons and judges the result by the
// view's labels and state, the configuration and the file on disk. Clicking Record returns when
// the recording has ended, and events are handled meanwhile. A test that must act during a
// recording therefore sets a timer with after() first and clicks second. The view reads the
// configuration when it is made, so config_ is set before that, and the view also writes corrected
// values back to it. Clips land in the current directory, which SetUp moves to a folder for the
// running test.
class ClipRecorder : public testing::Test
{
  protected:
    void SetUp() override
    {
        device_ = v4lxif::instance("/dev/video0", 0, 0);
        device_->setChannel(0);
        device_->setFreq(884); // channel 3
        // No slash stands between the two parts, so the test WindowMenusAndOptions works in
        // clipsWindowMenusAndOptions under the home directory. The folder is removed first: a
        // video.avi left by an earlier run could otherwise pass for a new one.
        folder_ = std::string(std::getenv("HOME")) + "/clips" +
                  testing::UnitTest::GetInstance()->current_test_info()->name();
        fixture::run({"rm", "-rf", folder_});
        fixture::run({"mkdir", "-p", folder_});
        // The tests name their files without a path, so a failed change of directory has to end
        // the test here.
        ASSERT_EQ(chdir(folder_.c_str()), 0);
        config_.vc_format = 1; // 24 bit
        config_.vc_frames_unlimited = 0;
    }
    // Counting frames makes ffprobe read the whole stream instead of trusting the header. The
    // answer is one key=value line per entry, in ffprobe's own order and not in the order asked
    // for. It looks at video.avi in the current directory.
    std::string ffprobe(const std::string &entries)
    {
        fixture::Run r = fixture::run({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                       entries, "-of", "default=noprint_wrappers=1", "video.avi"});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    // Runs what the view's slot starts after the given time.
    static void after(int ms, const std::function<void()> &action)
    {
        // The action needs a running event loop. It fires inside a click on Record or inside a
        // modal box, and the references it captures must live until then.
        QTimer::singleShot(ms, action);
    }
    v4lxif *device_ = nullptr;
    rcfile config_;
    std::string folder_;
};

TEST_F(ClipRecorder, FormatListsFromTheConfiguration)
{
    config_.vc_format = 6;
    telvanstreamview view(&config_);
    EXPECT_EQ(view.ComboBox_9->count(), 3);
    EXPECT_EQ(view.ComboBox_10->count(), 3);
    EXPECT_EQ(view.ComboBox_10->currentText(), "32 bit palette");
    // Index 6 is past the three AVI formats: the view falls back to the last one, 2, and stores
    // that in the configuration too.
    EXPECT_EQ(config_.vc_format, 2);
    EXPECT_EQ(view.settings()->formatIndex, 2);
    EXPECT_EQ(view.Label_18->text(), "stopped");
    EXPECT_EQ(view.Label_13->text(), "0.0");
    EXPECT_FALSE(view.PushButton_3->isEnabled());

    config_.vc_video_clip = 2;
    config_.vc_format = 4;
    telvanstreamview raw(&config_);
    EXPECT_EQ(raw.ComboBox_10->currentText(), "raw data");
    EXPECT_EQ(raw.ComboBox_10->itemText(0), "24 bit palette ");
    EXPECT_FALSE(raw.CheckBox_3->isEnabled()) << "raw clips carry no sound";
    // Switching from raw to AVI keeps the format index where it can. Index 4 exists in the raw
    // list but not among the three AVI formats, so it becomes 2, and the sound box is enabled
    // again.
    raw.cbFormatSLOT(0);
    EXPECT_EQ(raw.ComboBox_10->currentText(), "32 bit palette");
    EXPECT_EQ(config_.vc_format, 2);
    EXPECT_EQ(raw.settings()->formatIndex, 2);
    EXPECT_EQ(config_.vc_video_clip, 0);
    EXPECT_TRUE(raw.CheckBox_3->isEnabled());

    // stored values out of range
    config_.vc_fps = 0;
    config_.vc_video_clip = 7;
    config_.vc_format = -1;
    telvanstreamview odd(&config_);
    // Unusable stored values are replaced when the view is made: a rate of 0 becomes 10, clip type
    // 7 becomes 0 and format -1 becomes 2.
    EXPECT_EQ(odd.settings()->fps, 10);
    EXPECT_EQ(odd.settings()->clipType, 0);
    EXPECT_EQ(odd.settings()->formatIndex, 2);
}

TEST_F(ClipRecorder, SizesKeepTheAspectRatio)
{
    config_.vc_keepar = true;
    telvanstreamview view(&config_);
    EXPECT_EQ(view.ComboBox_2->count(), 7);
    // With the ratio kept, setting one size recomputes the other at 4:3: width 160 gives height
    // 120, and height 300 further down gives width 400.
    view.cbXResSLOT("160");
    EXPECT_EQ(view.ComboBox_3->currentText(), "120");
    EXPECT_EQ(config_.vc_height, 120);
    view.cbXResSLOT("100");
    EXPECT_EQ(view.ComboBox_3->count(), 8);
    EXPECT_EQ(view.ComboBox_3->currentText(), "73");
    EXPECT_EQ(view.settings()->height, 73);
    EXPECT_EQ(view.settings()->width, 100);
    view.cbYResSLOT("300");
    EXPECT_EQ(view.ComboBox_2->currentText(), "400");
    EXPECT_EQ(config_.vc_width, 400);
    EXPECT_EQ(config_.vc_height, 300);
    // Text that is not wholly a positive number is ignored in both boxes, even when it starts with
    // digits as 12x does, and the last good pair of 400 x 300 stays.
    for (const char *text : {"abc", "", "-5", "12x"}) {
        view.cbXResSLOT(text);
        view.cbYResSLOT(text);
    }
    EXPECT_EQ(config_.vc_width, 400);
    EXPECT_EQ(config_.vc_height, 300);
    // a stored width the list lacks is appended and selected
    config_.vc_width = 352;
    telvanstreamview other(&config_);
    EXPECT_EQ(other.ComboBox_2->count(), 8);
    EXPECT_EQ(other.ComboBox_2->currentText(), "352");
}

TEST_F(ClipRecorder, RecordWritesTheCardsPictureAtTheRate)
{
    config_.vc_frames = 50;
    config_.vc_fps = 25;
    telvanstreamview view(&config_);
    view.PushButton_1->click();
    EXPECT_EQ(view.state(), telvanstreamview::idle);
    EXPECT_EQ(view.framesTaken(), 50);
    EXPECT_EQ(view.Label_11->text(), "50");
    EXPECT_EQ(view.Label_18->text(), "stopped");
    EXPECT_TRUE(view.PushButton_1->isEnabled());
    EXPECT_FALSE(view.PushButton_3->isEnabled());
    double rate = view.Label_13->text().toDouble();
    EXPECT_EQ(view.Label_13->text().section('.', 1).size(), 3) << "three decimals";
    // At 25 frames a second a frame is due every 40 ms. With the first at 0 ms the 50th is due at
    // 49 * 40 = 1960 ms, so the shown rate can reach 50000 / 1960, about 25.5, but not more.
    EXPECT_LE(rate, 50 * 1000.0 / (49 * 40))
        << "the 50th frame is taken at 1960 ms at the earliest";
    EXPECT_EQ(ffprobe("stream=codec_name,width,height,r_frame_rate,nb_read_frames"),
              "codec_name=rawvideo\nwidth=160\nheight=120\nr_frame_rate=25/1\n"
              "nb_read_frames=50\n");
    // 216 bytes of headers come first, then for each frame an 8 byte chunk header and 160 * 120 *
    // 3 = 57600 bytes of picture, 2880616 bytes in all.
    EXPECT_EQ(fixture::readFile("video.avi").size(), 216u + 50u * (8 + 57600));
    fixture::Run r = fixture::run({"ffmpeg", "-v", "error", "-i", "video.avi", "-frames:v", "1",
                                   "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", "frame.rgb"});
    ASSERT_EQ(r.status, 0) << r.err;
    tvpicture::Scene s;
    s.kind = tvpicture::Scene::Station;
    s.number = 3;
    std::vector<std::uint8_t> want(160 * 120 * 3);
    tvpicture::render(s, 160, 120, want.data());
    // An exact comparison works because the clip is uncompressed 24 bit: going from its byte order
    // to rgb24 loses nothing.
    EXPECT_TRUE(fixture::readFile("frame.rgb") == std::string(want.begin(), want.end()));
    EXPECT_EQ(view.settings()->captureAudio, false) << "recordings carry no sound";
}

TEST_F(ClipRecorder, ImageSequencesAndRawFilesFromTheDefaultPrefix)
{
    config_.vc_frames = 2;
    config_.vc_fps = 30;
    const struct {
        int type, format;
        std::vector<std::string> files;
        // The size expected of each file. A PGM has the 15 byte header "P5", "160 120", "255" with
        // their line ends and one byte per pixel. The raw clip has no header and keeps both frames
        // in one file.
        std::size_t bytes;
    } cases[] = {{1, 1, {"video00000.pgm", "video00001.pgm"}, 15 + 19200},
                 {2, 0, {"video.rgb"}, 2 * 57600}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.type);
        config_.vc_video_clip = c.type;
        config_.vc_format = c.format;
        telvanstreamview view(&config_);
        EXPECT_EQ(view.settings()->prefix, "./");
        view.PushButton_1->click();
        EXPECT_EQ(view.framesTaken(), 2);
        for (auto &file : c.files)
            EXPECT_EQ(fixture::readFile(file).size(), c.bytes) << file;
    }
}

TEST_F(ClipRecorder, UnlimitedRecordsUntilStop)
{
    config_.vc_frames_unlimited = 1;
    config_.vc_frames = 2;
    telvanstreamview view(&config_);
    // Stop and Pause while idle change nothing
    view.bStartTimerSLOT();
    view.bStreamStopSLOT();
    view.bStreamPauseSLOT();
    EXPECT_EQ(view.Label_18->text(), "timer");
    EXPECT_EQ(view.state(), telvanstreamview::idle);
    // Set before the click, which returns only after this action has pressed Stop. Without it an
    // unlimited recording would not end.
    after(1600, [&] {
        EXPECT_EQ(view.state(), telvanstreamview::recording);
        EXPECT_EQ(view.Label_18->text(), "recording");
        view.PushButton_3->click();
    });
    view.PushButton_1->click();
    EXPECT_EQ(view.state(), telvanstreamview::idle);
    // More than two frames show that vc_frames is ignored while the unlimited flag is set.
    EXPECT_GT(view.framesTaken(), 2);
    EXPECT_EQ(ffprobe("stream=nb_read_frames"),
              "nb_read_frames=" + std::to_string(view.framesTaken()) + "\n");
}

TEST_F(ClipRecorder, CloseWhileRecordingClosesTheClipAndHides)
{
    config_.vc_frames_unlimited = 1;
    telvanStreamWidget window(&config_);
    window.show();
    after(1300, [&] { window.view()->PushButton_4->click(); });
    window.view()->PushButton_1->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.view()->state(), telvanstreamview::idle);
    // The frame count in the finished file equals the view's own count, so closing the window
    // ended the clip in order and did not merely hide it.
    EXPECT_EQ(ffprobe("stream=nb_read_frames"),
              "nb_read_frames=" + std::to_string(window.view()->framesTaken()) + "\n");
}

TEST_F(ClipRecorder, SizesOutsideTheCardAreRefused)
{
    config_.vc_width = 1000;
    config_.vc_height = 750;
    telvanstreamview view(&config_);
    QString box;
    // The refusal opens a modal box whose own event loop runs inside the click, so the timer must
    // be set before it. The action reads the text from the label Qt names qt_msgbox_label and
    // closes the box; if the box stayed open the click would not return.
    after(200, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_TRUE(modal);
        if (auto *label = modal->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            box = label->text();
        modal->close();
    });
    view.PushButton_1->click();
    EXPECT_EQ(box, "The frame size 1000 x 750 is outside what the card grabs: from 48 x 32 to "
                   "768 x 576.");
    EXPECT_EQ(view.state(), telvanstreamview::idle);
    // test -e gives status 0 for an existing file, so any other status means that the size was
    // refused before the file was created.
    EXPECT_FALSE(fixture::run({"test", "-e", "video.avi"}).status == 0) << "nothing opened";
}

TEST_F(ClipRecorder, FramesTheDeviceDoesNotDeliverAreLost)
{
    config_.vc_frames = 4;
    config_.vc_fps = 30;
    telvanstreamview view(&config_);
    emu::injectFault("/dev/video0", "VIDIOCMCAPTURE", 4, EIO);
    view.PushButton_1->click();
    emu::clearFaults();
    // A failed grab adds to the lost frames and not to the taken ones: the recording goes on until
    // four good frames are in the file.
    EXPECT_EQ(view.framesTaken(), 4);
    EXPECT_GE(view.framesLost(), 1);
    EXPECT_EQ(view.Label_17->text(), QString::number(view.framesLost()));
    EXPECT_EQ(ffprobe("stream=nb_read_frames"), "nb_read_frames=4\n");
}

TEST_F(ClipRecorder, WindowMenusAndOptions)
{
    telvanStreamWidget window(&config_);
    EXPECT_EQ(window.windowTitle(), "Telvan - Video Clip Streamer");
    QStringList menus;
    for (QAction *a : window.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"&File", "&Options"}));
    QStringList file;
    for (QAction *a : window.menuBar()->actions().first()->menu()->actions())
        file << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(file, QStringList({"&Directory", "-", "&Close"}));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.width(), 495);
    EXPECT_FALSE(window.isVisible());
    window.toggleVClipSLOT();
    EXPECT_TRUE(window.isVisible());
    window.toggleVClipSLOT();
    EXPECT_FALSE(window.isVisible());

    vtab *dialog = window.options();
    EXPECT_EQ(dialog->windowTitle(), "Video Clip Options");
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->size(), QSize(320, 380));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->tabs()->tabText(0), "Frames");
    // Invoking the slot by name works whatever its access. The call returns while the dialog is
    // still showing, so the test can edit its pages directly.
    QMetaObject::invokeMethod(&window, "optionsSLOT");
    EXPECT_TRUE(dialog->isVisible());
    auto *frames = window.framesPage()->findChild<QSpinBox *>(QStringLiteral("SpinBox_3"));
    auto *infinite = window.framesPage()->findChild<QCheckBox *>(QStringLiteral("CheckBox_5"));
    frames->setValue(1234);
    infinite->setChecked(true);
    Q_EMIT dialog->defaultButtonPressed(); // drops the edits
    EXPECT_EQ(frames->value(), 3600);
    frames->setValue(1234);
    Q_EMIT dialog->applyButtonPressed();
    EXPECT_FALSE(dialog->isVisible());
    // Apply copies the pages into the view's settings and hides the dialog.
    EXPECT_EQ(window.view()->settings()->frames, 1234);
    EXPECT_EQ(config_.vc_frames, 3600) << "the options never reach the configuration";
}

TEST(FramesPage, DurationFollowsTheFrameCount)
{
    sframerate page;
    // Looks the box up by object name and returns null for a name the page lacks, so these strings
    // must match the page exactly.
    auto box = [&](const char *name) { return page.findChild<QSpinBox *>(QLatin1String(name)); };
    auto duration = [&] {
        return std::vector<int>{box("SpinBox_4")->value(), box("SpinBox_5")->value(),
                                box("SpinBox_6")->value()};
    };
    clipSettings s;
    s.fps = 10;
    s.frames = 3600;
    s.framesUnlimited = false;
    page.loadSettings(&s);
    // The three boxes are hours, minutes and seconds: 3600 frames at 10 a second last 360 seconds,
    // 0:06:00.
    EXPECT_EQ(duration(), std::vector<int>({0, 6, 0}));
    box("SpinBox_2")->setValue(25);
    // A new rate changes the duration and leaves the frame count alone: 3600 / 25 = 144 seconds,
    // 0:02:24.
    EXPECT_EQ(duration(), std::vector<int>({0, 2, 24}));
    EXPECT_EQ(box("SpinBox_3")->value(), 3600);
    page.loadSettings(&s);
    box("SpinBox_5")->setValue(10);
    // Editing the duration works the other way and sets the frame count: 10 minutes at 10 a second
    // are 6000 frames. One hour more makes 4200 seconds and 42000 frames.
    EXPECT_EQ(box("SpinBox_3")->value(), 6000);
    EXPECT_EQ(duration(), std::vector<int>({0, 10, 0}));
    box("SpinBox_4")->setValue(1);
    EXPECT_EQ(box("SpinBox_3")->value(), 42000);
    page.findChild<QCheckBox *>(QStringLiteral("CheckBox_5"))->setChecked(true);
    for (const char *name : {"SpinBox_3", "SpinBox_4", "SpinBox_5", "SpinBox_6"})
        EXPECT_FALSE(box(name)->isEnabled()) << name;
    // The unlimited box disables the fields but keeps their values, so the count is still stored
    // below.
    EXPECT_EQ(box("SpinBox_3")->value(), 42000);
    page.storeSettings(&s);
    EXPECT_EQ(s.frames, 42000);
    EXPECT_TRUE(s.framesUnlimited);
    EXPECT_EQ(s.fps, 10);
    // Both calls must accept a null pointer and return without touching it.
    page.loadSettings(nullptr);
    page.storeSettings(nullptr);
}

} // namespace
