// The mixer window on emulated mixers: the controls' split, mute and record
// source states, their colours and menu, the TV channel's volume and mute
// between the window and the configuration, and the window's layout.
#include "merovia/emu.h"
#include "mixer.h"
#include "modal.h"
#include "rcfile.h"
#include "telmixer.h"

#include <KConfigGroup>
#include <KSharedConfig>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace
{

// Filled by collect(). It lives at namespace scope because a Qt message handler is a plain
// function pointer and cannot carry state of its own.
std::vector<std::string> messages;

void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    messages.push_back(text.toStdString());
}

// Volume, Pcm, Line In (recordable, the TV sound) and CD (recordable).
const char *const kMixer =
    "card path=/dev/video0\n"
    "mixer path=/dev/mixer id=EMU name=\"Emulated AC97 Mixer\" devmask=0,4,6,8 recmask=6,8 "
    "stereo=0,4,6,8 recsrc=8 sources=single levels=101 volume=75\n";
// The empty recmask leaves no channel that can record, so the window finds no candidate for the TV
// sound. Only channels 0 and 4 exist.
const char *const kNoInput = "card path=/dev/video0\n"
                             "mixer path=/dev/mixer id=EMU name=Plain devmask=0,4 recmask= "
                             "stereo=0,4 levels=101 volume=75\n";

// Reads the emulated device through a mixer of its own, so a test can compare what reached the
// device with what the window shows.
std::pair<int, int> device(int channel) // left, right
{
    mixer m(0);
    return {m.getVolume(channel, 1), m.getVolume(channel, 2)};
}

// Closes the next message box, keeping its text.
void answerMessageBox(QString *text)
{
    // Has to be armed before the call that opens the box. The text is appended through the
    // caller's pointer, so that string must live until the box is answered.
    whenModal([text](QDialog *box) {
        for (QLabel *l : box->findChildren<QLabel *>())
            if (!l->text().isEmpty())
                *text += l->text();
        box->reject();
    });
}

class Mixer : public testing::Test
{
  protected:
    // Replaces the emulated machine. The old state file goes first so that earlier volumes do not
    // carry over, and the temporary stream closes at the end of its statement, so the description
    // is written out before restart(). The environment variable must be set, since a std::string
    // cannot be built from null.
    void install(const char *text)
    {
        std::string file = std::getenv(emu::kMachineVariable);
        std::filesystem::remove_all(file + ".state");
        std::ofstream(file) << text;
        emu::restart();
    }
    void SetUp() override
    {
        install(kMixer);
        config_ = std::make_unique<rcfile>();
        messages.clear();
        // Installed after the rcfile is built, so messages from reading the configuration are not
        // collected.
        previous_ = qInstallMessageHandler(collect);
    }
    void TearDown() override
    {
        // The window goes before config_, which it holds as a raw pointer and which lives until
        // the fixture is destroyed. A test that deletes the window itself must clear the pointer.
        delete window_;
        qInstallMessageHandler(previous_);
    }
    KConfigGroup group()
    {
        return KConfigGroup(
            KSharedConfig::openConfig(QStringLiteral("telvanrc"), KConfig::NoGlobals),
            "CONFIG__mixer-0");
    }
    telMixer *open()
    {
        // The window takes over device and configuration values as it is built, so a test sets up
        // both before calling this.
        window_ = new telMixer(config_.get());
        return window_;
    }

    std::unique_ptr<rcfile> config_;
    telMixer *window_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(Mixer, ControlsFollowTheDeviceAndTheStoredSplit)
{
    {
        mixer m(0);
        m.setStereoVolume(0, 40, 80); // Volume: right 40, left 80
        m.setStereoVolume(8, 30, 70); // CD
    }
    group().writeEntry("split_cd", 1);
    open();
    EXPECT_EQ(window_->windowTitle(), "Telvan Mixer Emulated AC97 Mixer");
    ASSERT_EQ(window_->controlCount(), 4);
    EXPECT_EQ(config_->mixerDevice, 6) << "Line In can record";
    // 5 pixels of margin, 27 for each unsplit control and 49 for the split CD: 5 + 81 + 49 = 135.
    EXPECT_EQ(window_->width(), 5 + 3 * 27 + 49);
    EXPECT_EQ(window_->height(), 130);

    telSlider *volume = window_->control(0);
    EXPECT_EQ(volume->objectName(), "volume");
    EXPECT_FALSE(volume->isSplit());
    // An unsplit control shows the mean of both sides, (80 + 40) / 2 = 60, and its slider stands
    // at 100 - 60 = 40.
    EXPECT_EQ(volume->leftValue(), 60);
    EXPECT_EQ(volume->rightValue(), 60);
    EXPECT_EQ(volume->leftSlider()->value(), 40) << "the slider is upside down";
    EXPECT_FALSE(volume->rightSlider()->isVisibleTo(volume));
    EXPECT_EQ(device(0), std::make_pair(80, 40)) << "untouched until the control moves";
    // The entry names what a click would do: an unsplit control offers to split, the split CD
    // below offers the reverse.
    EXPECT_EQ(volume->menuEntry(1)->text(), "&Split");
    EXPECT_EQ(volume->menuEntry(2), nullptr) << "Volume cannot record";
    EXPECT_EQ(volume->toolTip(), "Volume");

    telSlider *cd = window_->control(8);
    EXPECT_TRUE(cd->isSplit());
    // The device has left 70 and right 30, so the sliders stand at 100 - 70 = 30 and 100 - 30 =
    // 70.
    EXPECT_EQ(cd->leftSlider()->value(), 30);
    EXPECT_EQ(cd->rightSlider()->value(), 70);
    // CD is the record source because kMixer sets recsrc=8.
    EXPECT_TRUE(cd->isRecordSource());
    EXPECT_EQ(cd->sliderColour(), QColor(Qt::red));
    EXPECT_EQ(cd->geometry(), QRect(5 + 3 * 27, 5, 46, 120));
    EXPECT_EQ(cd->menuEntry(1)->text(), "Un&split");

    telSlider *tv = window_->control(6);
    EXPECT_EQ(tv->toolTip(), "Telvan (Line In)");
    ASSERT_NE(tv->iconLabel(), nullptr);
    EXPECT_EQ(tv->iconLabel()->pixmap(Qt::ReturnByValue).size(), QSize(24, 24));
    ASSERT_NE(cd->iconLabel(), nullptr);
    EXPECT_EQ(cd->iconLabel()->pixmap(Qt::ReturnByValue).size(), QSize(20, 20));

    // splitting from the menu widens the window
    volume->popupSLOT(1);
    EXPECT_TRUE(volume->isSplit());
    EXPECT_EQ(window_->width(), 5 + 2 * 27 + 2 * 49);
    volume->popupSLOT(7);
    EXPECT_EQ(messages.back(), "telSlider: popup");

    // the window keeps the split states and its place
    window_->move(40, 50);
    // The destructor is what stores the split states, so the window is deleted here; the null
    // keeps TearDown() from deleting it twice.
    delete window_;
    window_ = nullptr;
    // Each default is the opposite of the expected value, so a missing entry fails the test
    // instead of passing by chance.
    EXPECT_EQ(group().readEntry("split_volume", 0), 1);
    EXPECT_EQ(group().readEntry("split_pcm", 1), 0);
}

TEST_F(Mixer, TheTvChannelsVolumeAndMute)
{
    // Opening pushes the configured volume to the TV channel, so the device reads 20 on both sides
    // instead of the 75 given in kMixer.
    config_->vol_left = 20;
    config_->vol_right = 20;
    open();
    telSlider *tv = window_->control(6);
    ASSERT_NE(tv, nullptr);
    EXPECT_EQ(device(6), std::make_pair(20, 20));
    // The spies are attached after open(), so a volume set while opening is not counted.
    QSignalSpy changed(window_, &telMixer::volChanged);
    QSignalSpy muted(window_, &telMixer::volMuteChanged);
    // Position 75 on the reversed slider means volume 25, and the unsplit control sends it to both
    // sides.
    tv->leftSlider()->setValue(100 - 25);
    EXPECT_EQ(device(6), std::make_pair(25, 25));
    EXPECT_EQ(config_->vol_left, 25);
    EXPECT_EQ(config_->vol_right, 25);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0], (QList<QVariant>{25, 25}));

    const QColor normal = tv->sliderColour();
    tv->popupSLOT(0);
    EXPECT_EQ(device(6), std::make_pair(0, 0));
    EXPECT_EQ(tv->sliderColour(), QColor(Qt::black));
    EXPECT_EQ(tv->menuEntry(0)->text(), "&Unmute");
    EXPECT_EQ(config_->unmuted, 0);
    ASSERT_EQ(muted.count(), 1);
    // The signal carries the unmuted state, hence false when the channel has just been muted.
    EXPECT_EQ(muted[0][0].toBool(), false);
    tv->popupSLOT(0);
    EXPECT_EQ(device(6), std::make_pair(25, 25));
    EXPECT_EQ(tv->sliderColour(), normal);
    EXPECT_EQ(config_->unmuted, 1);

    // from the main window: a volume once, a mute without echo
    changed.clear();
    window_->extVolSet(50, 50);
    // Repeating the same volume must emit nothing; otherwise two windows that pass changes to each
    // other could echo without end.
    window_->extVolSet(50, 50);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(device(6), std::make_pair(50, 50));
    muted.clear();
    window_->extVolMute(true);
    EXPECT_TRUE(tv->isMuted());
    EXPECT_EQ(device(6), std::make_pair(0, 0));
    EXPECT_EQ(muted.count(), 0);
    window_->extVolMute(false);
    EXPECT_EQ(device(6), std::make_pair(50, 50));

    // the screen's short mute leaves the control as it is
    window_->extMuteRequest(true);
    EXPECT_EQ(device(6), std::make_pair(0, 0));
    EXPECT_FALSE(tv->isMuted());
    window_->extMuteRequest(false);
    EXPECT_EQ(device(6), std::make_pair(50, 50));
}

TEST_F(Mixer, TheMenuOpensOnARightPressAndHidingSaysSo)
{
    open();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    telSlider *pcm = window_->control(4);
    int before = pcm->leftSlider()->value();
    QTest::mousePress(pcm->leftSlider(), Qt::RightButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pcm->menu()->isVisible(); }, 5000));
    // The right button belongs to the menu and must not move the slider under the pointer.
    EXPECT_EQ(pcm->leftSlider()->value(), before);
    pcm->menu()->hide();
    QSignalSpy down(window_, &telMixer::popDown);
    // Called while the window is visible, showMixer() hides it and reports that with popDown(0).
    window_->showMixer();
    EXPECT_FALSE(window_->isVisible());
    ASSERT_EQ(down.count(), 1);
    EXPECT_EQ(down[0][0].toInt(), 0);
}

TEST_F(Mixer, NoRecordableChannelLeavesTheTvSoundWithoutControl)
{
    // Replaces the machine from SetUp(). This has to precede open(), as the window looks for a
    // recordable channel while it is built.
    install(kNoInput);
    open();
    EXPECT_EQ(config_->mixerDevice, mixer::kNoChannel);
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "telslider: was unable to find any sound mixer input device!"),
              messages.end());
    EXPECT_EQ(window_->controlCount(), 2);
    for (int c : {0, 4})
        EXPECT_FALSE(window_->control(c)->toolTip().startsWith("Telvan"));
    QString text;
    // Armed first, because the modal box appears inside extVolSet() and the text is checked right
    // after that call.
    answerMessageBox(&text);
    window_->extVolSet(50, 50);
    EXPECT_EQ(text, "Error accessing mixer.  Please check your settings.");
}

} // namespace
