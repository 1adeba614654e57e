// The options dialog and its pages on emulated mixers: what setData shows,
// what the controls put into the working copies, and the effects that act
// at once (tool tips, the test volume, a new record source).
#include "merovia/emu.h"
#include "mixer.h"
#include "modal.h"
#include "options.h"
#include "rcfile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace
{

// Filled by collect() and emptied in SetUp. Tests look at back(), which is valid only once
// something has been logged.
std::vector<std::string> messages;

// Keeps just the text. While this handler is installed, Qt's messages land in the list instead of
// on the console.
void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    messages.push_back(text.toStdString());
}

// Volume, Pcm, Line In (recordable), CD (recordable, the record source).
const char *const kMixer =
    "card path=/dev/video0\n"
    "mixer path=/dev/mixer id=EMU name=\"Emulated AC97 Mixer\" devmask=0,4,6,8 recmask=6,8 "
    "stereo=0,4,6,8 recsrc=8 sources=single levels=101 volume=75\n";
// The empty recmask leaves both channels playable but none recordable, which is the case where the
// mixer page has nothing to offer.
const char *const kNoInput = "card path=/dev/video0\n"
                             "mixer path=/dev/mixer id=EMU name=Plain devmask=0,4 recmask= "
                             "stereo=0,4 levels=101 volume=75\n";

// Reads through a mixer of its own, so the result shows what reached the device and not what a
// page remembers.
std::pair<int, int> device(int channel) // left, right
{
    mixer m(0);
    return {m.getVolume(channel, 1), m.getVolume(channel, 2)};
}

// Looks a widget up by type and object name, which also checks that the page named it. ASSERT_NE
// would need a function returning void, so a miss is recorded and null is returned.
template <class W> W *child(QWidget *page, const char *name)
{
    W *w = page->findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The user moves onto an item of a combo box.
void highlight(QComboBox *box, int item)
{
    // setCurrentIndex() does not emit the highlighted signals, so they are sent by hand. The index
    // goes first, so that slots reading the box see the new item.
    box->setCurrentIndex(item);
    Q_EMIT box->highlighted(item);
    Q_EMIT box->textHighlighted(box->itemText(item));
}

// Gives each test a freshly installed machine, its own configuration and an empty message list.
// Pages get the configuration through setData(), so tests can compare config_ with the page's
// working copy.
class Options : public testing::Test
{
  protected:
    // Replaces the machine file that the environment variable names; the variable must be set. The
    // state file is removed so that volumes and record sources of an earlier machine do not carry
    // over. The temporary stream closes at the end of its statement, so the text is on disk before
    // restart().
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
        // Installed last, so messages from building the configuration do not enter the list.
        previous_ = qInstallMessageHandler(collect);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous_);
        // The tool tip switch outlives the page that changed it, so it is turned back on for the
        // tests that follow.
        setToolTipsEnabled(true);
    }
    std::unique_ptr<rcfile> config_;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(Options, TheDialogsButtons)
{
    otab dialog(nullptr, "otab");
    EXPECT_EQ(dialog.objectName(), "otab");
    EXPECT_EQ(dialog.windowTitle(), "General Options");
    EXPECT_TRUE(dialog.isModal());
    // Equal minimum and maximum sizes keep the user from resizing the dialog.
    EXPECT_EQ(dialog.minimumSize(), QSize(435, 370));
    EXPECT_EQ(dialog.maximumSize(), QSize(435, 370));
    QSignalSpy apply(&dialog, &otab::applyButtonPressed);
    QSignalSpy cancel(&dialog, &otab::cancelButtonPressed);
    QSignalSpy defaults(&dialog, &otab::defaultButtonPressed);
    dialog.show();
    // Restore Defaults leaves the dialog open, while OK closes it, hence the second show() before
    // Cancel. The counts of 1, 1, 1 at the end show that no button raises another's signal.
    dialog.buttons()->button(QDialogButtonBox::RestoreDefaults)->click();
    EXPECT_TRUE(dialog.isVisible());
    dialog.buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    dialog.buttons()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(std::make_tuple(apply.count(), cancel.count(), defaults.count()),
              std::make_tuple(1, 1, 1));
}

TEST_F(Options, GeneralPageShowsAndCollects)
{
    ogeneral page(nullptr, "gen");
    // There is no working copy before the first setData().
    EXPECT_EQ(page.data(), nullptr);
    EXPECT_FALSE(page.CheckBox_5->isEnabled());
    EXPECT_FALSE(page.ComboBox_2->isEnabled());
    EXPECT_EQ(page.ComboBox_3->maxVisibleItems(), 10);
    EXPECT_FALSE(page.ComboBox_3->isEditable());

    config_->capture = 0;
    config_->ScreenSaverMode = "Never";
    config_->posOfChannelBox = 3;
    config_->autoplaceChannelBox = 1;
    config_->ol_channel = 0;
    config_->ol_tooltips = 1;
    config_->ol_allowdocking = 0;
    config_->autosave = 1;
    config_->ol_restore = 0;
    page.setData(config_.get());
    EXPECT_FALSE(child<QCheckBox>(&page, "CheckBox_1")->isChecked());
    EXPECT_FALSE(page.CheckBox_2->isChecked());
    // "Never" is no item of the box. The box stays on item 1, and that item decides the mode once
    // CheckBox_2 is ticked.
    EXPECT_EQ(page.ComboBox_3->currentText(), "main window is visible");
    EXPECT_TRUE(page.ComboBox_3->isEnabled()) << "the box follows the check box only on change";
    EXPECT_TRUE(child<QCheckBox>(&page, "CheckBox_3")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(&page, "CheckBox_4")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(&page, "CheckBox_5")->isChecked());
    EXPECT_EQ(child<QComboBox>(&page, "ComboBox_2")->currentText(), "upper right");
    EXPECT_TRUE(page.CheckBox_7->isChecked()) << "ol_channel 0";
    EXPECT_FALSE(page.CheckBox_8->isChecked());
    EXPECT_FALSE(page.CheckBox_9->isChecked());
    EXPECT_EQ(page.data()->ScreenSaverMode, "Never");

    // Ticking takes the mode from the box's current item: 0 is Always, 1 WindowVisible, 2
    // Fullscreen. Unticking stores Never and disables the box.
    page.CheckBox_2->click();
    EXPECT_EQ(page.data()->ScreenSaverMode, "WindowVisible");
    highlight(page.ComboBox_3, 0);
    EXPECT_EQ(page.data()->ScreenSaverMode, "Always");
    highlight(page.ComboBox_3, 2);
    EXPECT_EQ(page.data()->ScreenSaverMode, "Fullscreen");
    page.CheckBox_2->click();
    EXPECT_EQ(page.data()->ScreenSaverMode, "Never");
    EXPECT_FALSE(page.ComboBox_3->isEnabled());
    // The box has modes for 0 to 2, so 3 is the first bad id. It is logged and the stored mode
    // stays.
    page.ssmodeSLOT(3);
    EXPECT_EQ(messages.back(), "ogeneraldata::ssmodeSLOT: id out of range: 3");
    EXPECT_EQ(page.data()->ScreenSaverMode, "Never");

    page.CheckBox_7->click();
    // ol_channel is no plain flag: unticked is stored as -1, ticked as 0.
    EXPECT_EQ(page.data()->ol_channel, -1);
    page.CheckBox_1->click();
    page.CheckBox_3->click();
    page.CheckBox_4->click();
    page.CheckBox_9->click();
    EXPECT_EQ(page.data()->capture, 1);
    EXPECT_EQ(page.data()->autosave, 0);
    EXPECT_EQ(page.data()->ol_restore, 1);
    EXPECT_EQ(page.data()->ol_allowdocking, 1);
    // The box was disabled at construction, and click() does nothing on a disabled button;
    // setChecked() works either way.
    page.CheckBox_5->setChecked(false);
    // The slot takes an item counted from 0 and stores a position counted from 1, so item 1
    // becomes 2. In the same way the stored 3 showed item 2 above. Choosing a position also ticks
    // the box again.
    page.autoposSLOT(1);
    EXPECT_EQ(page.data()->posOfChannelBox, 2);
    EXPECT_TRUE(page.CheckBox_5->isChecked());
    EXPECT_EQ(page.data()->autoplaceChannelBox, 1);

    // tool tips switch at once
    page.CheckBox_8->click();
    EXPECT_FALSE(toolTipsEnabled());
    EXPECT_EQ(page.data()->ol_tooltips, 0);
    page.CheckBox_8->click();
    EXPECT_TRUE(toolTipsEnabled());
    EXPECT_EQ(page.data()->ol_tooltips, 1);

    // a new setData starts over from the configuration, which nothing wrote
    EXPECT_EQ(config_->ScreenSaverMode, "Never");
    EXPECT_EQ(config_->ol_channel, 0);
    config_->ol_channel = -1;
    config_->ScreenSaverMode = "Fullscreen";
    config_->ol_tooltips = 0;
    page.setData(config_.get());
    EXPECT_FALSE(page.CheckBox_7->isChecked());
    EXPECT_EQ(page.data()->ol_channel, -1);
    EXPECT_EQ(page.ComboBox_3->currentIndex(), 2);
    EXPECT_TRUE(page.CheckBox_2->isChecked());
    EXPECT_TRUE(page.CheckBox_8->isChecked());
    EXPECT_EQ(page.data()->ScreenSaverMode, "Fullscreen");
    // The click above had set capture to 1 in the working copy only. Reloading drops that edit and
    // brings back the configuration's 0.
    EXPECT_EQ(page.data()->capture, 0);
}

TEST_F(Options, MixerPageOnTheDevice)
{
    {
        mixer m(0);
        m.setStereoVolume(8, 40, 70); // CD: right 40, left 70
    }
    // The last argument says whether there is TV audio. Without it the TV volume box is out of
    // use.
    omixdev page(nullptr, "mix", "/dev/mixer", false);
    // Of the four channels only 6 and 8 are in recmask, so Volume and Pcm are not offered.
    ASSERT_EQ(page.ComboBox_1->count(), 2);
    EXPECT_EQ(page.ComboBox_1->itemText(0), "Line In");
    EXPECT_EQ(page.ComboBox_1->itemText(1), "CD");
    EXPECT_EQ(child<QSlider>(&page, "Slider_33")->maximum(), 100);
    EXPECT_EQ(page.CheckBox_3->text(), "Mute sound if window is hidden or minimized");

    // Pcm cannot record: the page takes Line In and makes it a source
    EXPECT_FALSE(mixer(0).isRecordSource(6));
    config_->mixerDevice = 4;
    config_->vol_right = 30;
    config_->use_tv_volume = 1;
    config_->use_master_volume = 0;
    config_->focusmute = 1;
    // Loading the page is not passive: it may change the channel, switch the record source and
    // write the test volume to the device.
    page.setData(config_.get());
    EXPECT_EQ(page.data()->mixerDevice, 6);
    EXPECT_EQ(page.ComboBox_1->currentIndex(), 0);
    EXPECT_TRUE(mixer(0).isRecordSource(6));
    EXPECT_EQ(page.Slider_33->value(), 30);
    EXPECT_EQ(device(6), std::make_pair(30, 30)) << "the test volume on both sides";
    EXPECT_FALSE(page.CheckBox_1->isChecked()) << "no TV audio";
    EXPECT_FALSE(page.CheckBox_1->isEnabled());
    // The disabled box shows unticked, yet the stored 1 must survive, or pressing OK on a machine
    // without TV audio would lose the setting.
    EXPECT_EQ(page.data()->use_tv_volume, 1) << "kept as it was";
    EXPECT_TRUE(page.CheckBox_2->isChecked());
    EXPECT_TRUE(page.CheckBox_3->isChecked());
    EXPECT_EQ(config_->mixerDevice, 4) << "the configuration waits for OK";

    // CheckBox_2 is inverted: a stored 0 shows as ticked, and unticking it stores 1.
    page.CheckBox_2->click();
    EXPECT_EQ(page.data()->use_master_volume, 1);
    page.CheckBox_3->click();
    EXPECT_EQ(page.data()->focusmute, 0);

    // choosing CD shows its left volume, which the slider writes to both sides
    highlight(page.ComboBox_1, 1);
    EXPECT_EQ(page.data()->mixerDevice, 8);
    EXPECT_EQ(page.Slider_33->value(), 70);
    EXPECT_EQ(device(8), std::make_pair(70, 70));
    page.Slider_33->setValue(55);
    EXPECT_EQ(device(8), std::make_pair(55, 55));
    // Only the chosen channel follows the slider; Line In keeps the 30 from setData().
    EXPECT_EQ(device(6), std::make_pair(30, 30));

    // An unknown label yields 255, which is stored as the device and also ends the logged message.
    page.mixDeviceSLOT("Nothing");
    EXPECT_EQ(page.data()->mixerDevice, 255);
    EXPECT_EQ(messages.back(), "omix: error setting new device Nothing 255");
}

TEST_F(Options, MixerPageWithTvAudio)
{
    omixdev page(nullptr, "mix", "/dev/mixer", true);
    config_->mixerDevice = 8;
    config_->use_tv_volume = 1;
    config_->use_master_volume = 1;
    page.setData(config_.get());
    EXPECT_EQ(page.ComboBox_1->currentText(), "CD");
    EXPECT_EQ(page.data()->mixerDevice, 8);
    EXPECT_TRUE(page.CheckBox_1->isEnabled());
    EXPECT_TRUE(page.CheckBox_1->isChecked());
    // use_master_volume is 1 here, which the inverted box shows as unticked.
    EXPECT_FALSE(page.CheckBox_2->isChecked());
    // While the TV volume is in use, the slider and the channel box have no function and are
    // disabled. Unticking CheckBox_1 frees them again.
    EXPECT_FALSE(page.Slider_33->isEnabled());
    EXPECT_FALSE(page.ComboBox_1->isEnabled());
    page.CheckBox_1->click();
    EXPECT_EQ(page.data()->use_tv_volume, 0);
    EXPECT_TRUE(page.Slider_33->isEnabled());
    EXPECT_TRUE(page.CheckBox_2->isEnabled());
    EXPECT_TRUE(page.ComboBox_1->isEnabled());
}

TEST_F(Options, MixerPageWithoutRecordableChannels)
{
    // Replaces the machine from SetUp; this has to happen before the page is built, since the
    // channel list is already checked before setData().
    install(kNoInput);
    omixdev page(nullptr, "mix", "/dev/mixer", false);
    ASSERT_EQ(page.ComboBox_1->count(), 1);
    EXPECT_EQ(page.ComboBox_1->itemText(0), "<empty>");
    config_->mixerDevice = 4;
    page.setData(config_.get());
    // With no recordable channel to fall back on, the stored 4 becomes 255 instead of another
    // channel.
    EXPECT_EQ(page.data()->mixerDevice, 255);
    // The placeholder is looked up like a real label, so choosing it gives 255 and a message.
    highlight(page.ComboBox_1, 0);
    EXPECT_EQ(page.data()->mixerDevice, 255);
    EXPECT_EQ(messages.back(), "omix: error setting new device <empty> 255");
}

TEST_F(Options, SnapshotPageFormatsAndSizes)
{
    osnapshot page(nullptr, "ss");
    ASSERT_EQ(page.ComboBox_1->count(), 7);
    EXPECT_EQ(page.ComboBox_1->itemText(4), "400 x 300 (default)");
    ASSERT_EQ(page.ComboBox_2->count(), 3);
    EXPECT_TRUE(page.directory().isEmpty());

    config_->ss_format = 1;
    // 150 is out of range for JPEG. It is replaced by the format's default of 75, not cut to the
    // nearest limit.
    config_->ss_quality = 150;
    config_->ss_fixed = 1;
    // The size item is found by width alone: 320 selects "320 x 240 (1/2 NTSC)" although the
    // height is 200.
    config_->ss_width = 320;
    config_->ss_height = 200;
    config_->ss_prefix = "/snaps/";
    page.setData(config_.get());
    EXPECT_EQ(page.ComboBox_2->currentText(), "JPEG");
    EXPECT_EQ(page.SpinBox_1->value(), 75);
    EXPECT_EQ(page.data()->ss_quality, 75);
    EXPECT_TRUE(page.SpinBox_1->isEnabled());
    EXPECT_EQ(page.ComboBox_1->currentText(), "320 x 240 (1/2 NTSC)");
    EXPECT_EQ(page.data()->ss_height, 200) << "kept until another size is chosen";
    EXPECT_TRUE(page.RadioButton_2->isChecked());
    EXPECT_TRUE(page.ComboBox_1->isEnabled());
    EXPECT_EQ(page.LineEdit_1->text(), "/snaps/");
    EXPECT_EQ(page.directory(), "/snaps/");

    // Choosing a format resets the quality to that format's default. JPEG comes last so that its
    // 75 must replace the 6 of item 2, and so that the 90 set afterwards applies to JPEG.
    const struct {
        int item, quality;
        bool adjustable;
    } formats[] = {{0, 0, false}, {2, 6, true}, {1, 75, true}};
    for (const auto &f : formats) {
        highlight(page.ComboBox_2, f.item);
        EXPECT_EQ(page.data()->ss_format, f.item);
        EXPECT_EQ(page.data()->ss_quality, f.quality) << f.item;
        EXPECT_EQ(page.SpinBox_1->isEnabled(), f.adjustable) << f.item;
    }
    page.SpinBox_1->setValue(90);
    EXPECT_EQ(page.data()->ss_quality, 90);

    page.RadioButton_1->click();
    EXPECT_EQ(page.data()->ss_fixed, 0);
    EXPECT_FALSE(page.ComboBox_1->isEnabled());
    page.RadioButton_2->click();
    EXPECT_EQ(page.data()->ss_fixed, 1);
    EXPECT_TRUE(page.ComboBox_1->isEnabled());
    // Choosing an item stores both numbers, so width and height agree again after the 320 by 200
    // above.
    highlight(page.ComboBox_1, 6);
    EXPECT_EQ(std::make_pair(page.data()->ss_width, page.data()->ss_height),
              std::make_pair(768, 576));

    // PNG with a quality of 50 falls back to 6; an unknown width keeps the item
    config_->ss_format = 2;
    config_->ss_quality = 50;
    config_->ss_fixed = 0;
    config_->ss_width = 123;
    page.setData(config_.get());
    EXPECT_EQ(page.data()->ss_quality, 6);
    // Index 6 is left over from the choice of 768 x 576, as no item has width 123.
    EXPECT_EQ(page.ComboBox_1->currentIndex(), 6);
    EXPECT_FALSE(page.ComboBox_1->isEnabled());
    EXPECT_TRUE(page.RadioButton_1->isChecked());
}

TEST_F(Options, SnapshotPageChoosesAFolder)
{
    osnapshot page(nullptr, "ss");
    config_->ss_prefix = "./";
    page.setData(config_.get());
    const QString folder = QDir::tempPath();
    QString start;
    // Has to be set up before the click: the click does not return until the dialog closes, and
    // the timer fires inside the dialog's own event loop. That is also why capturing start and
    // folder by reference works.
    whenModal([&](QDialog *dialog) {
        auto *chooser = qobject_cast<QFileDialog *>(dialog);
        ASSERT_NE(chooser, nullptr);
        start = chooser->directory().absolutePath();
        EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
        chooser->setDirectory(folder);
        chooser->selectFile(folder);
        dialog->accept();
    });
    child<QPushButton>(&page, "PushButton_1")->click();
    // The chooser opens at the stored prefix, here "./", which is the current directory.
    EXPECT_EQ(start, QDir::current().absolutePath());
    // The page adds the slash that the chooser leaves out, so that the prefix can be joined
    // directly with a file name.
    EXPECT_EQ(page.LineEdit_1->text(), folder + "/");
    EXPECT_EQ(page.directory(), folder + "/");

    // The first poll stopped itself after its dialog, so the second chooser needs a new one.
    whenModal([](QDialog *dialog) { dialog->reject(); });
    page.browseSLOT();
    EXPECT_EQ(page.directory(), folder + "/") << "a cancelled chooser changes nothing";
}

TEST_F(Options, ScreenPage)
{
    const QStringList modes = {"1024 x 768", "800 x 600", "640 x 480", "320 x 240"};
    ofullscreen page(nullptr, "fs", &modes);
    // Four modes plus the automatic entry, which comes last and so has index 4.
    ASSERT_EQ(page.ComboBox_1->count(), 5);
    EXPECT_EQ(page.ComboBox_1->itemText(4), "<automatic selection>");

    config_->fs_res = 9;
    config_->fs_infooverlay = 2;
    config_->fs_switch_res = 0;
    config_->aspect_ratio = 0;
    config_->fixar = 1;
    config_->autoar = 1;
    page.setData(config_.get());
    // 9 is past the end of the list, so the automatic entry is shown, but the stored number is not
    // rewritten.
    EXPECT_EQ(page.ComboBox_1->currentIndex(), 4);
    EXPECT_EQ(page.data()->fs_res, 9);
    // The configuration had 0 here; loading the page sets the working copy to 1.
    EXPECT_EQ(page.data()->fs_switch_res, 1);
    EXPECT_EQ(page.ComboBox_3->currentText(), "always");
    EXPECT_EQ(page.ComboBox_2->currentText(), "horizontal only");
    EXPECT_TRUE(page.CheckBox_6->isChecked());
    // An aspect_ratio of 0 matches neither button, so both stay off and the 0 is kept.
    EXPECT_FALSE(child<QRadioButton>(&page, "RadioButton_7")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(&page, "RadioButton_8")->isChecked());
    EXPECT_EQ(page.data()->aspect_ratio, 0);

    // The numbers run against the button names: RadioButton_8 stores 1 and RadioButton_7 stores 2.
    page.RadioButton_8->click();
    EXPECT_EQ(page.data()->aspect_ratio, 1);
    page.RadioButton_7->click();
    EXPECT_EQ(page.data()->aspect_ratio, 2);
    EXPECT_FALSE(page.RadioButton_8->isChecked());
    highlight(page.ComboBox_2, 2);
    EXPECT_EQ(page.data()->fixar, 2);
    page.CheckBox_6->click();
    EXPECT_EQ(page.data()->autoar, 0);
    highlight(page.ComboBox_1, 1);
    EXPECT_EQ(page.data()->fs_res, 1);
    highlight(page.ComboBox_3, 0);
    EXPECT_EQ(page.data()->fs_infooverlay, 0);

    config_->aspect_ratio = 1;
    config_->fs_res = 2;
    page.setData(config_.get());
    EXPECT_TRUE(page.RadioButton_8->isChecked());
    // 2 is within the list, so this time the stored number is the item itself.
    EXPECT_EQ(page.ComboBox_1->currentIndex(), 2);

    // A null mode list is allowed. The box then holds only a disabled placeholder, without the
    // automatic entry.
    ofullscreen none(nullptr, "fs", nullptr);
    ASSERT_EQ(none.ComboBox_1->count(), 1);
    EXPECT_EQ(none.ComboBox_1->itemText(0), "<empty>");
    EXPECT_FALSE(none.ComboBox_1->isEnabled());
}

} // namespace
