// The main window's channel files and editing on the scan tests' card:
// old programs files, imports, the default channel, cut and paste, the
// channel-setup dialog's OK and Cancel, save as and open through the file
// dialog, and the scan wizard's hand-over.
#include "channel.h"
#include "channelsetup.h"
#include "merovia/emu.h"
#include "modal.h"
#include "rcfile.h"
#include "scanmachine.h"
#include "scanwizard.h"
#include "telvanmainwidget.h"

#include <KConfigGroup>
#include <KSharedConfig>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{

// Filled by collect() while a test runs and searched by said(). SetUp empties it, so lines of an
// earlier test cannot satisfy a later expectation.
std::vector<std::string> messages;

// Has to be a plain function, because Qt's message handler is a function pointer and cannot carry
// a fixture's this. Severity and source position are dropped, so said() compares the bare text.
void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    messages.push_back(text.toStdString());
}

// Compares whole messages, not parts of them: an expectation must give the complete line,
// including a trailing file name.
bool said(const std::string &text)
{
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fatal assertion returns only from this helper: the calling test is marked failed but runs
// on.
void write(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Chooses that file in the next file dialog, as a user types its name.
void chooseInFileDialog(const QString &path)
{
    // Callers register this before they invoke the slot that opens the dialog, since they check
    // the outcome right after that slot returns. A dialog that is not a file dialog is accepted
    // without a selection.
    whenModal([path](QDialog *dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(dialog))
            files->selectFile(path);
        dialog->accept();
    });
}

class Files : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Puts the directory of the test's tunerprep in front of the inherited PATH, so that it is
        // found first.
        qputenv("PATH", QByteArray(TUNERPREP_DIR) + ":" + qgetenv("PATH"));
        scanmachine::install();
        KConfigGroup(KSharedConfig::openConfig(QStringLiteral("telvanrc"), KConfig::NoGlobals),
                     "CONFIG__path_to_somewhere")
            .writeEntry("newStyleDataDir", true);
        config_.reset(new rcfile);
        // Must be set before writeConfig(), so that the value gets into the written file as well
        // as into the object.
        config_->og_first_time = 0;
        config_->writeConfig();
        // The tests save their channel files here before the window exists, so the directory has
        // to be there by now. mkpath also succeeds when it already is.
        QDir().mkpath(config_->dataDirPath);
        // Emptied just before the handler goes in, so messages of the setup above are not
        // collected.
        messages.clear();
        previous_ = qInstallMessageHandler(collect);
    }
    // The window goes first because it was given the raw pointer to config_, which has to outlive
    // it. The old handler comes back last, so messages from both destructions still reach
    // collect(). Deleting a null window_ is harmless when a test never opened one.
    void TearDown() override
    {
        delete window_;
        config_.reset();
        qInstallMessageHandler(previous_);
    }
    QString channelFile() const { return config_->dataDirPath + "/default.ch"; }
    // A channel file of n channels "P1" ... "Pn".
    void writeChannels(const QString &path, int n)
    {
        // The list owns its channels through autoDelete, so those made in the loop are freed when
        // it goes out of scope.
        ChannelList list(path, false);
        list.setAutoDelete(true);
        for (int i = 0; i < n; i++) {
            QByteArray name = "P" + QByteArray::number(i + 1);
            // The frequency tells the channels apart in later checks: P1 is on 2900, P2 on 2901,
            // and so on.
            list.append(new channel(2900 + i, name.constData(), 254, 0, 0, 216, 0, 0, -1, "id"));
        }
        list.saveAs(path);
    }
    // The channel file and the configuration values a test depends on must be in place before this
    // call. TV is started only once the window is exposed. The check is an EXPECT because a fatal
    // assertion cannot be used in a function that returns a value.
    telvanMainWidget *open()
    {
        window_ = new telvanMainWidget(config_.get(), TelvanCommandLine{});
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
        window_->startTV();
        return window_;
    }
    // Calling by name goes through Qt's meta-object, so C++ access rights of the slot do not
    // matter. An unknown name makes invokeMethod return false and fails here. Within one thread
    // the slot runs to its end before the call returns.
    void call(const char *slot) { ASSERT_TRUE(QMetaObject::invokeMethod(window_, slot)); }
    ChannelList *list() { return window_->channelList(); }
    // The names in order; the current channel stays as it was.
    QStringList names()
    {
        QStringList out;
        // at(i) moves the list's current position, so the position is remembered here and set
        // again after the loop. Without that, asking for the names would change which channel the
        // next cut or paste works on.
        int current = list()->at();
        for (int i = 0; i < list()->count(); i++)
            out << QString::fromLatin1(list()->at(i)->name ? list()->at(i)->name : "");
        list()->at(current);
        return out;
    }
    // Every match overwrites f, so the last frequency request in the emulated card's log wins. The
    // result is -1 when the card was never tuned.
    int lastTuning()
    {
        int f = -1;
        for (auto &r : emu::requests())
            if (r.name == "VIDIOCSFREQ")
                f = std::stoi(r.args);
        return f;
    }

    std::unique_ptr<rcfile> config_;
    telvanMainWidget *window_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(Files, AnOldProgramsFileBecomesAChannelFileOfTheSameName)
{
    // Two records in the old layout. The first gives "2804 E5", frequency and channel id; the
    // second gives only "2916" and is dropped on loading.
    write(channelFile(), "### 03\n"
                         "*\nChnl: Eins\nFrq: 2804 E5\nCBHC: 300 -5 3 200\nNIS: 2 0\nCntry: 5\n"
                         "# a comment\n*\nChnl: Zwei\nFrq: 2916\nCntry: 5\n");
    open();
    ASSERT_EQ(names(), QStringList{"Eins"}) << "the second record has no channel id";
    EXPECT_EQ(list()->at(0)->frequency, 2804);
    EXPECT_STREQ(list()->at(0)->channelId, "E5");
    // No save slot has been called: opening the window alone has rewritten the file in the new
    // layout.
    QByteArray now = contents(channelFile());
    EXPECT_FALSE(now.startsWith("###"));
    EXPECT_TRUE(now.contains("[channel 1]"));
    EXPECT_TRUE(now.contains("ChannelName=Eins"));
    // A separate list reads the rewritten file, which shows that the values survived on disk and
    // not just in the window's memory. Contrast 200 is the last number of "CBHC: 300 -5 3 200".
    ChannelList again(channelFile(), false);
    again.setAutoDelete(true);
    again.load();
    ASSERT_EQ(again.count(), 1);
    EXPECT_EQ(again.at(0)->contrast, 200);
}

TEST_F(Files, ImportsOnlyRead)
{
    writeChannels(channelFile(), 3);
    open();
    // an "xtvscreen" file is read as version 0 whatever its header says
    const QString xtv = QDir::homePath() + "/.xtvrc";
    const QByteArray old = "### 03\n*\nName One\nFreq 2804\nCBHC 254 0 0 216\nNI 0 1\n"
                           "*\nName Two\nFreq 2871\nCBHC 1 2 3 4\n"; // the last is cut short
    write(xtv, old);
    QSignalSpy announced(window_, &telvanMainWidget::newChannelListSIGNAL);
    chooseInFileDialog(xtv);
    call("importXTVSCREENChannelsSLOT");
    EXPECT_EQ(announced.count(), 1);
    ASSERT_EQ(names(), QStringList{"One"});
    // The input is the second number of "NI 0 1".
    EXPECT_EQ(list()->at(0)->input, 1);
    EXPECT_EQ(contents(xtv), old);
    // The import leaves the name of the current list alone, so a later save still goes to
    // default.ch.
    EXPECT_EQ(config_->channelListName, "default.ch");

    // a channel file of another program is read, and saving goes to ours
    const QString other = QDir::homePath() + "/theirs.ch";
    writeChannels(other, 2);
    // Kept before the import, to show after the save below that the foreign file did not change by
    // a byte.
    const QByteArray theirs = contents(other);
    chooseInFileDialog(other);
    call("importXTVSCREENChannelsSLOT");
    EXPECT_EQ(names(), (QStringList{"P1", "P2"}));
    call("saveChannelsSLOT");
    EXPECT_EQ(contents(other), theirs);
    ChannelList ours(channelFile(), false);
    ours.setAutoDelete(true);
    ours.load();
    // default.ch began with three channels, so a count of two can only come from the imported
    // list.
    EXPECT_EQ(ours.count(), 2) << "our file holds the imported list";
}

TEST_F(Files, TheStoredChannelMustBeInTheList)
{
    // The stored index 5 exists only in a list of six, whose positions run from 0 to 5. With five
    // channels the last position is 4, and the window falls back to position 0.
    for (int n : {5, 6}) {
        writeChannels(channelFile(), n);
        config_->ol_channel = 5;
        open();
        EXPECT_EQ(list()->at(), n == 5 ? 0 : 5) << n;
        delete window_;
        // Cleared because TearDown deletes window_ too: a stale pointer would be deleted twice if
        // the next round did not set it.
        window_ = nullptr;
        QFile::remove(channelFile());
    }
}

TEST_F(Files, CutCopyAndPaste)
{
    writeChannels(channelFile(), 1);
    // The default channel that replaces an emptied list takes its frequency from this setting, as
    // the check for 2871 shows.
    config_->frequency = 2871;
    open();
    call("deleteChannelSLOT");
    // Cutting the only channel does not leave the list empty: one default channel takes its place,
    // and the cut one waits on the clipboard.
    ASSERT_EQ(names(), QStringList{"<no name>"});
    channel *fallback = list()->current();
    EXPECT_EQ(fallback->frequency, 2871);
    EXPECT_STREQ(fallback->channelId, "??");
    EXPECT_EQ(fallback->country, -1);
    EXPECT_STREQ(window_->channelClipboard()->name, "P1");
    call("pasteChannelSLOT");
    // The pasted P1 lands in front of the default channel and becomes current, so the position is
    // 0.
    EXPECT_EQ(names(), (QStringList{"P1", "<no name>"}));
    EXPECT_EQ(list()->at(), 0);
    // a copy leaves the list; a paste goes before the current channel
    list()->at(1);
    call("copyChannelSLOT");
    call("pasteChannelSLOT");
    EXPECT_EQ(names(), (QStringList{"P1", "<no name>", "<no name>"}));
    EXPECT_EQ(list()->at(), 1);
    // a new list is the default channel alone
    call("newChannelsSLOT");
    EXPECT_EQ(names(), QStringList{"<no name>"});
}

TEST_F(Files, TheXawtvImport)
{
    writeChannels(channelFile(), 2);
    open();
    const QString path = QDir::homePath() + "/.xawtv";
    // Lines before the first bracket are global settings; norm = 2 there turns up in the ARD
    // channel. The rest mixes unknown tags, a line without "=", an overlong key, non-ASCII bytes,
    // a section header without a name, a number too large for an int, CRLF line ends and a last
    // line without a newline.
    write(path, "# xawtv\n"
                "freqtab = Europe West\n"
                "fullscreen = 768 x 576\n"
                "norm = 2\n"
                "no equals sign\n"
                "a_key_much_longer_than_thirty_one_characters = 1\n"
                "\n"
                "[ARD]\n"
                "channel = E5\n"
                "color = 300\n"
                "key = F1\n"
                "\x01\xff\x7f = \xfe\n"
                "[\n"
                "channel = X77\n"
                "contrast = 99999999999999999999\n"
                "[ZDF]\r\n"
                "channel = E6\r\n"
                "source = 3");
    QSignalSpy announced(window_, &telvanMainWidget::newChannelListSIGNAL);
    chooseInFileDialog(path);
    call("importXAWTVChannelsSLOT");
    EXPECT_EQ(announced.count(), 1);
    // The lone "[" still opens a channel, with an empty name. "ZDF" matches only if the carriage
    // return was taken off its line.
    ASSERT_EQ(names(), (QStringList{"ARD", "", "ZDF"}));
    EXPECT_EQ(list()->at(0)->frequency, 2804);
    EXPECT_EQ(list()->at(0)->color, 300);
    // ARD sets no contrast, so 216 is the value a channel gets when the key is absent.
    EXPECT_EQ(list()->at(0)->contrast, 216);
    EXPECT_EQ(list()->at(0)->norm, 2);
    EXPECT_EQ(list()->at(0)->channelId, nullptr);
    EXPECT_EQ(list()->at(1)->frequency, 0) << "a channel the table lacks";
    // The oversized number is held at the largest 32-bit int instead of wrapping round.
    EXPECT_EQ(list()->at(1)->contrast, 2147483647);
    // E6 also ends in a carriage return, so finding 2916 shows that it was stripped before the
    // table lookup.
    EXPECT_EQ(list()->at(2)->frequency, 2916);
    EXPECT_EQ(list()->at(2)->input, 0);
    const std::string in = " in " + path.toStdString();
    EXPECT_TRUE(said("main: scan xawtv: ignored tag: fullscreen"));
    EXPECT_TRUE(said("main: scan xawtv: ignored tag: key"));
    EXPECT_TRUE(said("main: xawtv: parse error no:" + in));
    // The key is reported by its first 31 characters, which end in "thirty_o". In the message
    // before, only the first word of the line, "no", is named.
    EXPECT_TRUE(said("main: xawtv: parse error a_key_much_longer_than_thirty_o:" + in));
    EXPECT_EQ(config_->channelListName, "default.ch");
}

TEST_F(Files, SaveAsAndOpenThroughTheDialog)
{
    writeChannels(channelFile(), 2);
    open();
    const QString other = config_->dataDirPath + "/other.ch";
    chooseInFileDialog(other);
    call("saveChannelsAsSLOT");
    EXPECT_TRUE(contents(other).contains("[channel 2]"));
    // The list's name follows the saved file, as a bare file name without the directory.
    EXPECT_EQ(config_->channelListName, "other.ch");
    EXPECT_EQ(window_->statusBar()->findChild<QLabel *>("status_2")->text(), "other.ch");

    // an empty file empties the list and says so
    const QString empty = config_->dataDirPath + "/empty.ch";
    write(empty, "");
    QSignalSpy announced(window_, &telvanMainWidget::newChannelListSIGNAL);
    chooseInFileDialog(empty);
    call("loadChannelsSLOT");
    EXPECT_EQ(announced.count(), 1);
    EXPECT_TRUE(list()->isEmpty());
    EXPECT_EQ(window_->statusBar()->findChild<QLabel *>("status_2")->text(), "empty.ch");
    chooseInFileDialog(other);
    call("loadChannelsSLOT");
    // Loading the file back into the emptied list shows that the earlier save wrote both channels
    // in order.
    EXPECT_EQ(names(), (QStringList{"P1", "P2"}));
}

TEST_F(Files, TheSetupDialogAddsEditsAndCancels)
{
    writeChannels(channelFile(), 2);
    open();
    // Makes P2 current, so that New must land at position 1, between P1 and P2.
    list()->at(1);
    // Add: the new channel goes before the current one and becomes current
    window_->addChannelSLOT();
    // The slot returns while the dialog is still open, which lets the test fill in the pages. The
    // main window stays disabled until the dialog is accepted or rejected.
    EXPECT_FALSE(window_->isEnabled());
    EXPECT_EQ(window_->channelSetup()->windowTitle(), "Telvan - Add a new program");
    window_->programPage()->nameEdit->setText("New");
    window_->channelSetup()->accept();
    EXPECT_TRUE(window_->isEnabled());
    EXPECT_EQ(names(), (QStringList{"P1", "New", "P2"}));
    EXPECT_EQ(list()->at(), 1);
    EXPECT_EQ(list()->current()->frequency, 2901) << "the values of the channel shown";

    // Edit, fine-tune, Cancel: the card goes back to the channel's frequency
    window_->editChannelSLOT();
    EXPECT_EQ(window_->channelSetup()->windowTitle(), "Telvan - Edit program <New>");
    // The offset is added to the channel's own frequency: 2901 + 5 = 2906. It goes straight to the
    // card, while the list keeps 2901 unless OK is pressed.
    window_->frequencyPage()->fineTune->setValue(5);
    EXPECT_EQ(lastTuning(), 2906);
    window_->channelSetup()->reject();
    EXPECT_TRUE(window_->isEnabled());
    EXPECT_EQ(lastTuning(), 2901);
    EXPECT_EQ(list()->current()->frequency, 2901);
    // Edit and OK write into the current channel
    window_->editChannelSLOT();
    window_->frequencyPage()->fineTune->setValue(-3);
    window_->channelSetup()->accept();
    // 2901 - 3 = 2898: the cancelled offset of 5 has left no trace in the starting value.
    EXPECT_EQ(list()->current()->frequency, 2898);
    EXPECT_EQ(names().size(), 3);
}

TEST_F(Files, ScanWizardRunsAddTheirChannelsOnce)
{
    writeChannels(channelFile(), 1);
    open();
    // One pass through the wizard: either to the end, with the found channels added, or cancelled
    // once the counter shows the first find.
    auto run = [&](bool finish) {
        call("scanChannelsSLOT");
        telvanScanWizard *wizard = window_->scanWizard();
        EXPECT_TRUE(wizard->isVisible());
        EXPECT_EQ(wizard->currentPage()->title(), "Start ScanWizard");
        while (wizard->currentPage()->title() != "Scan for Programs")
            wizard->next();
        wizScan *scan = wizard->scanPage();
        scan->startButton->click();
        if (!finish) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return scan->foundCounter->text() == "1"; }, 20000));
            wizard->reject();
            return;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return scan->scanState() == wizScan::Finished; }, 60000));
        wizard->next();
        wizard->accept();
        EXPECT_FALSE(wizard->isVisible());
    };
    run(true);
    EXPECT_EQ(names(), (QStringList{"P1", "176.6250", "179.4375", "184.1875"}));
    EXPECT_EQ(list()->at(), 0);
    run(true);
    // 1 + 3 + 3 = 7: stations found again are added again. The wizard's own list must start empty
    // in each run, or the second would have added six.
    EXPECT_EQ(names().size(), 7);
    // Cancel adds nothing and tunes back to the channel shown
    run(false);
    EXPECT_EQ(names().size(), 7);
    // 2900 is P1, the channel shown all along, although the cancelled scan had tuned the card
    // elsewhere.
    EXPECT_EQ(lastTuning(), 2900);
    EXPECT_EQ(window_->scanWizard()->channelList()->count(), 0);
}

} // namespace
