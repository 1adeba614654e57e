// The options dialog in the main window: its pages, OK's copy into the
// configuration as the written "telvanrc" shows it, Defaults, and Cancel
// leaving the file as it was.
#include "kde2dockwidget.h"
#include "merovia/emu.h"
#include "modal.h"
#include "options.h"
#include "rcfile.h"
#include "telvanmainwidget.h"

#include <KActionCollection>
#include <KConfig>
#include <KConfigGroup>
#include <KSharedConfig>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QX11Info>
#include <gtest/gtest.h>

#include <X11/Xlib.h> // after Qt and gtest

namespace
{

// Setting the index from code does not emit the highlighted signals, which Qt sends when the user
// moves over an entry. Both forms, by number and by text, are sent by hand so that a page
// listening to either one takes the choice.
void highlight(QComboBox *box, int item)
{
    box->setCurrentIndex(item);
    Q_EMIT box->highlighted(item);
    Q_EMIT box->textHighlighted(box->itemText(item));
}

// Raw bytes, for comparing the whole file before and after. The check is an EXPECT because the
// function returns a value; a file that cannot be opened gives an empty array.
QByteArray fileBytes()
{
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/telvanrc"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QString stored(const char *group, const char *key)
{
    // A new KConfig object parses the file on every call, so the answer is what was written to
    // disk and not what a shared object holds in memory. NoGlobals keeps kdeglobals from supplying
    // a value. A missing key gives an empty string, which matches none of the expected values.
    KConfig file(QStringLiteral("telvanrc"), KConfig::NoGlobals);
    return KConfigGroup(&file, group).readEntry(key, QString());
}

class OptionsWindow : public testing::Test
{
  protected:
    void SetUp() override
    {
        qputenv("PATH", QByteArray(TUNERPREP_DIR) + ":" + qgetenv("PATH"));
        // The emulated devices are restarted before the window is made, so each test begins with
        // fresh ones.
        emu::restart();
        KConfigGroup(KSharedConfig::openConfig(QStringLiteral("telvanrc"), KConfig::NoGlobals),
                     "CONFIG__path_to_somewhere")
            .writeEntry("newStyleDataDir", true);
        config_.reset(new rcfile);
        config_->og_first_time = 0;
        config_->writeConfig();
        // Reading back what was just written makes the object in memory agree with the file before
        // the window starts to use it.
        config_->readConfig();
        window_ = new telvanMainWidget(config_.get(), TelvanCommandLine{});
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
        window_->startTV();
    }
    // The window is deleted before the configuration it points to. The tool tip switch is set on
    // again because a test here turns it off, and the next one would otherwise inherit that.
    void TearDown() override
    {
        delete window_;
        config_.reset();
        setToolTipsEnabled(true);
    }
    // The Preferences action opens the dialog with the pages reloaded.
    otab *openOptions()
    {
        // trigger() runs the connected slot before it returns, so the dialog is already visible in
        // the next check. It comes back while the dialog is open, which lets the tests operate the
        // pages.
        window_->actionCollection()->action(QStringLiteral("options_configure"))->trigger();
        EXPECT_TRUE(window_->options()->isVisible());
        return window_->options();
    }
    void press(QDialogButtonBox::StandardButton which)
    {
        // click() delivers the button's signals before it returns, so callers can check the
        // effects on the following line.
        window_->options()->buttons()->button(which)->click();
    }

    std::unique_ptr<rcfile> config_;
    telvanMainWidget *window_ = nullptr;
};

TEST_F(OptionsWindow, TheDialogAndItsPages)
{
    otab *dialog = window_->options();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), "otab");
    // Without a parent the dialog is a top-level object of its own, not a child of the main
    // window.
    EXPECT_EQ(dialog->parent(), nullptr);
    QStringList tabs;
    for (int i = 0; i < dialog->tabs()->count(); i++)
        tabs << dialog->tabs()->tabText(i);
    // The texts include the "&" that marks each tab's keyboard shortcut.
    EXPECT_EQ(tabs, (QStringList{"&General", "S&nap Shot", "&Screen", "&Mixer"}));
    EXPECT_EQ(window_->generalPage()->objectName(), "gen");
    EXPECT_EQ(window_->snapshotPage()->objectName(), "ss");
    EXPECT_EQ(window_->screenPage()->objectName(), "fs");
    ASSERT_NE(window_->mixerPage(), nullptr);
    EXPECT_EQ(window_->generalPage()->data(), nullptr) << "loaded when the dialog opens";
    openOptions();
    EXPECT_NE(window_->generalPage()->data(), nullptr);
    // Modal, yet opened without blocking: the action's trigger has already returned.
    EXPECT_TRUE(dialog->isModal());
    press(QDialogButtonBox::Cancel);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(OptionsWindow, OkCopiesEveryPageIntoTheFile)
{
    // The precondition for the later check that OK removes the icon: it must exist while docking
    // is allowed.
    ASSERT_NE(window_->findChild<KDE2DockWidget *>(), nullptr) << "docking allowed";
    openOptions();
    ogeneral *gen = window_->generalPage();
    osnapshot *ss = window_->snapshotPage();
    ofullscreen *fs = window_->screenPage();
    omixdev *mix = window_->mixerPage();
    ASSERT_NE(mix, nullptr);

    gen->CheckBox_1->click();      // capture 1 -> 0
    gen->CheckBox_3->click();      // autosave 1 -> 0
    highlight(gen->ComboBox_3, 0); // Always
    gen->CheckBox_4->click();      // ol_restore 0 -> 1
    gen->CheckBox_7->click();      // ol_channel -> -1
    gen->CheckBox_8->click();      // tool tips off
    gen->CheckBox_9->click();      // no docking
    highlight(gen->ComboBox_2, 1); // lower left, placed automatically
    ss->RadioButton_2->click();    // fixed size
    highlight(ss->ComboBox_1, 5);  // 640 x 480
    highlight(ss->ComboBox_2, 2);  // PNG
    ss->SpinBox_1->setValue(8);
    ss->LineEdit_1->setText("/pictures/");
    fs->RadioButton_8->click();   // 16:9
    highlight(fs->ComboBox_2, 2); // vertical only
    fs->CheckBox_6->click();      // autoar 0 -> 1
    highlight(fs->ComboBox_3, 0); // never
    // The entry is looked up by its text, so the test does not depend on where CD stands in the
    // box.
    highlight(mix->ComboBox_1, mix->ComboBox_1->findText("CD"));
    mix->CheckBox_2->click(); // take the device's volume at start
    mix->CheckBox_3->click(); // focusmute 0 -> 1
    EXPECT_EQ(config_->ss_format, 0) << "nothing before OK";

    press(QDialogButtonBox::Ok);
    EXPECT_EQ(window_->findChild<KDE2DockWidget *>(), nullptr) << "the dock icon went";
    // OK only changes the running configuration; this slot is called to bring it into the file
    // that stored() reads.
    QMetaObject::invokeMethod(window_, "saveRCSLOT");

    // Expected texts as they stand in the file. A stored value need not be the number of the
    // chosen entry: item 1 of the channel box position is stored as posOfChannelBox 2 with
    // autoplaceChannelBox 1, the screen saver mode is stored as a word, and CD is stored as mixer
    // device 8.
    const struct {
        const char *group, *key, *value;
    } keys[] = {
        {"CONFIG__general_config", "capture", "0"},
        {"CONFIG__behaviour", "autosave", "0"},
        {"CONFIG__behaviour", "ScreenSaverMode", "Always"},
        {"CONFIG__behaviour", "ol_restore", "1"},
        {"CONFIG__behaviour", "ol_channel", "-1"},
        {"CONFIG__behaviour", "ol_tooltips", "0"},
        {"CONFIG__behaviour", "ol_allowdocking", "0"},
        {"CONFIG__behaviour", "posOfChannelBox", "2"},
        {"CONFIG__behaviour", "autoplaceChannelBox", "1"},
        {"CONFIG__snap_shot", "ss_fixed", "1"},
        {"CONFIG__snap_shot", "ss_width", "640"},
        {"CONFIG__snap_shot", "ss_height", "480"},
        {"CONFIG__snap_shot", "ss_format", "2"},
        {"CONFIG__snap_shot", "ss_quality", "8"},
        {"CONFIG__snap_shot", "ss_prefix", "/pictures/"},
        {"CONFIG__screen", "aspect_ratio", "1"},
        {"CONFIG__screen", "fixar", "2"},
        {"CONFIG__screen", "autoar", "1"},
        {"CONFIG__screen", "fs_infooverlay", "0"},
        {"CONFIG__screen", "fs_switch_res", "1"},
        {"CONFIG__mixer", "mixerDevice", "8"},
        {"CONFIG__mixer", "use_master_volume", "1"},
        {"CONFIG__mixer", "focusmute", "1"},
        {"CONFIG__mixer", "vol_right", "20"},
    };
    for (const auto &k : keys)
        EXPECT_EQ(stored(k.group, k.key), QLatin1String(k.value)) << k.key;
    EXPECT_FALSE(toolTipsEnabled());

    // docking allowed again brings the icon back
    openOptions();
    // The page was reloaded with docking off, so this one click turns it on again.
    gen->CheckBox_9->click();
    press(QDialogButtonBox::Ok);
    EXPECT_NE(window_->findChild<KDE2DockWidget *>(), nullptr);
    EXPECT_EQ(config_->ol_allowdocking, 1);
}

TEST_F(OptionsWindow, DefaultsReloadAndCancelWritesNothing)
{
    // Written once more first, so that both sides of the final comparison come from the same
    // writer. Any difference is then due to the dialog.
    config_->writeConfig();
    const QByteArray before = fileBytes();
    // The first round presses Defaults and then Cancel; the second presses Cancel with the edits
    // still in the pages.
    for (int round = 0; round < 2; round++) {
        openOptions();
        window_->generalPage()->CheckBox_1->click();
        window_->snapshotPage()->LineEdit_1->setText("/elsewhere/");
        highlight(window_->screenPage()->ComboBox_3, 2);
        window_->mixerPage()->CheckBox_3->click();
        if (round == 0) {
            press(QDialogButtonBox::RestoreDefaults);
            EXPECT_TRUE(window_->options()->isVisible());
            // Defaults brings the pages back to the values the configuration holds, and the edits
            // made just above are gone. The dialog stays open for it.
            EXPECT_EQ(window_->snapshotPage()->LineEdit_1->text(), config_->ss_prefix);
            EXPECT_EQ(window_->screenPage()->ComboBox_3->currentIndex(), config_->fs_infooverlay);
            EXPECT_EQ(window_->generalPage()->CheckBox_1->isChecked(), config_->capture != 0);
        }
        press(QDialogButtonBox::Cancel);
    }
    // Cancel itself might leave the file alone and still have changed config_. Writing the
    // configuration out again would bring such a change into the bytes compared next.
    config_->writeConfig();
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(OptionsWindow, OkAppliesTheScreenSaverMode)
{
    ::Display *display = QX11Info::display();
    // Called before 600 is set, so that 600 is the server's value from which the first row starts.
    window_->disableScreenSaverSLOT(false);
    XSetScreenSaver(display, 600, 60, DefaultBlanking, DefaultExposures);
    // The window is shown but not full screen. Always and WindowVisible therefore hold the timeout
    // at 0, while Never and Fullscreen leave it at 600. From the second row on, the expected
    // timeout changes each time, so both switching off and restoring are exercised.
    const struct {
        int item; // -1: the check box cleared
        const char *mode;
        int timeout;
    } rows[] = {
        {-1, "Never", 600}, {0, "Always", 0}, {2, "Fullscreen", 600}, {1, "WindowVisible", 0}};
    for (const auto &row : rows) {
        openOptions();
        ogeneral *gen = window_->generalPage();
        // click() toggles the box, so it is used only when the present state differs from the one
        // the row wants.
        if (gen->CheckBox_2->isChecked() != (row.item >= 0))
            gen->CheckBox_2->click();
        if (row.item >= 0)
            highlight(gen->ComboBox_3, row.item);
        press(QDialogButtonBox::Ok);
        EXPECT_EQ(config_->ScreenSaverMode, row.mode);
        int timeout, interval, blanking, exposures;
        // Asks the X server for the timeout in force, which shows that OK took effect at once and
        // did not merely store the mode.
        XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
        EXPECT_EQ(timeout, row.timeout) << row.mode << " in a shown window";
    }
}

} // namespace
