// The channel-setup dialog on the scan tests' card: the program page's
// region, channel, input and norm, the frequency page's displays, fine
// tuning and manual scan, the picture page.
#include "channel.h"
#include "channelsetup.h"
#include "country.h"
#include "forms.h"
#include "rcfile.h"
#include "scanmachine.h"
#include "v4lxif.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLCDNumber>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

// Global because a Qt message handler is a plain function and cannot reach the fixture's members.
std::vector<std::string> messages;

// While installed, this replaces Qt's own handler, so messages are kept for the tests and not
// printed.
void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    messages.push_back(text.toStdString());
}

// The frequencies asked of the card since the log was last cleared, in order. They are the
// requested values, so one outside the card's band appears as well.
std::vector<int> tunings()
{
    std::vector<int> out;
    for (auto &r : emu::requests())
        if (r.name == "VIDIOCSFREQ")
            out.push_back(std::stoi(r.args));
    return out;
}

// Counts over the whole log since the last clear; a test either clears the log first or compares
// with an earlier count.
int count(const char *request)
{
    int n = 0;
    for (auto &r : emu::requests())
        n += r.name == request;
    return n;
}

// The dialog as the main window builds and wires it.
class Setup : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The card description must be installed before v4lxif::instance() opens the device. The
        // region is likewise set before the pages are built, since they are given the
        // configuration.
        scanmachine::install();
        card_ = v4lxif::instance("/dev/video0", 0, 0);
        config_ = std::make_unique<rcfile>();
        config_->country_id = 5; // Europe West
        dialog_ = new ctab;
        program_ = new c2prog(config_.get(), dialog_);
        frequency_ = new c2freq(config_.get(), dialog_);
        picture_ = new c2opts(dialog_);
        dialog_->addTab(program_, QStringLiteral("&Program"));
        dialog_->addTab(frequency_, QStringLiteral("&Frequency"));
        dialog_->addTab(picture_, QStringLiteral("&Options"));
        // Through these two connections a change of region or channel on the program page reaches
        // the frequency page. read() takes its frequency from there, so without them a step to
        // another channel would not show in the record.
        QObject::connect(program_, &c2prog::newRangeSIGNAL, frequency_, &c2freq::newRangeSLOT);
        QObject::connect(program_, &c2prog::frequencyChangedSIGNAL, frequency_,
                         &c2freq::frequencyChangedSLOT);
        messages.clear();
        previous_ = qInstallMessageHandler(collect);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous_);
        // The dialog goes first and takes its pages along, then the configuration the pages point
        // to, and the card last.
        delete dialog_;
        config_.reset();
        delete card_;
    }
    void load(channel *c)
    {
        // The order matters: the program page may pick a nearby table channel and pass on its
        // frequency, and the frequency page, loaded after it, puts the record's exact one back.
        program_->setChannel(c);
        frequency_->setChannel(c);
        picture_->setChannel(c);
    }
    channel read()
    {
        // Starts from an empty record with null strings and country -1, so that a value a test
        // finds in it was written by a page.
        channel c(0, nullptr, 0, 0, 0, 0, 0, 0, -1, nullptr);
        program_->getChannel(&c);
        frequency_->getChannel(&c);
        picture_->getChannel(&c);
        return c;
    }
    // Runs a manual scan to its station; the tunings it made.
    std::vector<int> scan(int from, QPushButton *button)
    {
        channel start(from, "start", 254, 0, 0, 216, 0, 0, 5, "E5");
        load(&start);
        // Cleared after load(), which tunes too, so that the result holds the scan's own tunings
        // only.
        emu::clearRequests();
        button->click();
        // The mode and the buttons must change within the click; the steps themselves follow from
        // the event loop in the wait below.
        EXPECT_EQ(frequency_->scanMode(),
                  button == frequency_->scanUp ? c2freq::ScanningUp : c2freq::ScanningDown);
        EXPECT_FALSE(frequency_->scanUp->isEnabled());
        EXPECT_TRUE(frequency_->stop->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return frequency_->scanMode() == c2freq::Idle; }, 20000));
        EXPECT_TRUE(frequency_->scanUp->isEnabled());
        EXPECT_FALSE(frequency_->stop->isEnabled());
        return tunings();
    }

    v4lxif *card_ = nullptr;
    // Has to outlive dialog_, whose pages hold the bare pointer.
    std::unique_ptr<rcfile> config_;
    ctab *dialog_ = nullptr;
    c2prog *program_ = nullptr;
    c2freq *frequency_ = nullptr;
    c2opts *picture_ = nullptr;
    // The handler found at SetUp, put back in TearDown before anything is deleted.
    QtMessageHandler previous_ = nullptr;
};

TEST_F(Setup, TheFormsAndTheDialog)
{
    EXPECT_EQ(dialog_->size(), QSize(410, 370));
    EXPECT_TRUE(dialog_->isModal());
    EXPECT_EQ(dialog_->windowTitle(), "Channel Setup");
    EXPECT_EQ(dialog_->tabs()->count(), 3);
    EXPECT_EQ(dialog_->tabs()->tabText(1), "&Frequency");
    EXPECT_EQ(program_->minusButton->geometry(), QRect(35, 125, 30, 30));
    EXPECT_EQ(program_->minusButton->toolTip(), "channel up");
    EXPECT_EQ(program_->regionList->count(), kFrequencyTables);
    EXPECT_EQ(program_->inputList->itemText(1), "Composite1");
    EXPECT_EQ(frequency_->fineTune->minimum(), -32);
    EXPECT_EQ(picture_->contrast->maximum(), 511);
    EXPECT_EQ(picture_->hue->minimum(), -127);

    // OK, Cancel and Defaults emit the tab dialog's signals; closing hides
    int applied = 0, cancelled = 0, defaults = 0;
    QObject::connect(dialog_, &ctab::applyButtonPressed, [&] { applied++; });
    QObject::connect(dialog_, &ctab::cancelButtonPressed, [&] { cancelled++; });
    QObject::connect(dialog_, &ctab::defaultButtonPressed, [&] { defaults++; });
    dialog_->show();
    // Defaults leaves the dialog open, unlike OK, which hides it.
    dialog_->buttons()->button(QDialogButtonBox::RestoreDefaults)->click();
    EXPECT_TRUE(dialog_->isVisible());
    dialog_->buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog_->isVisible());
    dialog_->show();
    // Closing the window counts as Cancel: no Cancel button is pressed in this test, yet cancelled
    // ends at 1.
    dialog_->close();
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(defaults, 1);
}

TEST_F(Setup, AddingOnAnEmptyListStartsFromTheRegionsFirstChannel)
{
    // Without a record the region comes from the configuration, 5 as set in SetUp, and the list
    // starts at that region's first entry.
    load(nullptr);
    EXPECT_EQ(program_->regionList->currentIndex(), 5);
    EXPECT_EQ(program_->channelList->currentText(), "E2");
    channel c = read();
    EXPECT_EQ(c.frequency, 0) << "the frequency page keeps the missing record's 0";
    EXPECT_EQ(tunings().back(), 0);
    EXPECT_STREQ(c.channelId, "E2");
    EXPECT_EQ(c.country, 5);
    EXPECT_EQ(c.norm, 0);
    EXPECT_EQ(c.input, 0);
    EXPECT_EQ(c.name, nullptr);
    // the slider's range follows the region's fine-tune steps
    EXPECT_EQ(frequency_->fineTune->maximum(), country(5).fineTuneSteps());
}

TEST_F(Setup, ARegionOfItsOwnIsWrittenAtOnce)
{
    channel italian(2804, "RAI", 254, 0, 0, 216, 0, 0, 7, "5");
    // Loading alone changes the configuration from 5 to 7, before any button is pressed. Cancel
    // below therefore has nothing it would undo.
    load(&italian);
    EXPECT_EQ(config_->country_id, 7);
    EXPECT_EQ(config_->country_name, "Italy");
    EXPECT_EQ(program_->regionList->currentIndex(), 7);
    dialog_->show();
    dialog_->reject(); // Cancel keeps the region
    EXPECT_EQ(config_->country_id, 7);
    channel c = read();
    EXPECT_EQ(c.frequency, 2804) << "the frequency page restores the exact frequency";
    EXPECT_STREQ(c.name, "RAI");
    EXPECT_STREQ(c.channelId, "5");
}

TEST_F(Setup, TheChannelListShowsAnEntryWithinFourMegahertz)
{
    struct Case {
        int frequency;
        // Four megahertz are 64 units. 2852 is 48 units or 3 MHz above E5 and 2764 is 40 units or
        // 2.5 MHz below it, so both show E5; 1500 and 0 are near no entry and fall back to the
        // first one.
        const char *shown;
    } cases[] = {{2804 + 48, "E5"}, {2804 - 40, "E5"}, {1500, "E2"}, {0, "E2"}};
    for (const Case &k : cases) {
        channel c(k.frequency, "x", 254, 0, 0, 216, 0, 0, 5, "id");
        load(&c);
        EXPECT_EQ(program_->channelList->currentText(), k.shown) << k.frequency;
    }
}

TEST_F(Setup, UnknownIdsTakeTheTablesNameAndACameraIsCam)
{
    channel c(2804, "Eins", 254, 0, 0, 216, 0, 0, 5, "??");
    load(&c);
    EXPECT_STREQ(read().channelId, "E5");
    channel none(2804, "Eins", 254, 0, 0, 216, 0, 0, 5, nullptr);
    load(&none);
    EXPECT_STREQ(read().channelId, "E5");

    emu::clearRequests();
    // Composite1 has no tuner, so the controls that choose a channel are disabled and the record's
    // id becomes "(cam)", whatever it was before. Going back to input 0 enables them again.
    Q_EMIT program_->inputList->activated(1);
    EXPECT_EQ(card_->getChannel(), 1);
    EXPECT_EQ(count("VIDIOCSCHAN"), 1);
    // The casts give the braced list a single element type; without them the loop would not
    // compile.
    for (QWidget *w : {static_cast<QWidget *>(program_->minusButton),
                       static_cast<QWidget *>(program_->plusButton),
                       static_cast<QWidget *>(program_->channelList),
                       static_cast<QWidget *>(program_->regionList)})
        EXPECT_FALSE(w->isEnabled());
    channel cam = read();
    EXPECT_STREQ(cam.channelId, "(cam)");
    EXPECT_EQ(cam.input, 1);
    Q_EMIT program_->inputList->activated(0);
    EXPECT_TRUE(program_->plusButton->isEnabled());
}

TEST_F(Setup, StepsWrapAndKeepTheMute)
{
    channel first(772, "first", 254, 0, 0, 216, 0, 0, 5, "E2");
    load(&first);
    const int last = country(5).nameToFrequency(QStringLiteral("69"), 0);
    // A frequency of 0 would mean that the name was not found, and the comparisons below would
    // prove nothing.
    ASSERT_GT(last, 0);
    card_->setMute(false);
    emu::clearRequests();
    program_->minusButton->click();
    EXPECT_EQ(program_->channelList->currentText(), "69");
    EXPECT_EQ(read().frequency, last);
    EXPECT_STREQ(read().channelId, "69");
    // A channel step tunes straight to its target, in one request, unlike fine tuning, which first
    // goes below it.
    EXPECT_EQ(tunings(), std::vector<int>{last});
    EXPECT_FALSE(card_->getMute()) << "muted around the step, then unmuted";
    // The mute state afterwards cannot show that the sound was ever off, so the audio requests are
    // counted: at least one to mute and one to unmute.
    EXPECT_GE(count("VIDIOCSAUDIO"), 2);
    program_->plusButton->click();
    EXPECT_EQ(program_->channelList->currentText(), "E2");
    EXPECT_EQ(read().frequency, 772);

    // A card muted before the step must stay muted: the step restores the earlier state and does
    // not simply unmute.
    card_->setMute(true);
    program_->plusButton->click();
    EXPECT_TRUE(card_->getMute());
    EXPECT_EQ(program_->channelList->currentText(), "E3");

    // a name of the list tunes without muting; one it lacks only warns
    emu::clearRequests();
    Q_EMIT program_->channelList->highlighted(program_->channelList->findText("E5"));
    EXPECT_EQ(tunings(), std::vector<int>{2804});
    EXPECT_STREQ(read().channelId, "E5");
    // An unknown name changes nothing but the message list; frequency and channel stay at E5.
    program_->c2pchannelsSLOT(QStringLiteral("X99"));
    EXPECT_EQ(messages.back(), "c2prog: could not find channel: X99");
    EXPECT_EQ(read().frequency, 2804);
}

TEST_F(Setup, OnlyTheTunersNormsAreOffered)
{
    ASSERT_EQ(program_->normList->count(), 2);
    EXPECT_EQ(program_->normList->itemText(0), "PAL");
    EXPECT_EQ(program_->normList->itemText(1), "SECAM");
    // Row 1 stands for norm 2, as the list leaves out the norms the tuner lacks. The choice
    // reaches both the record and the card.
    Q_EMIT program_->normList->activated(1);
    EXPECT_EQ(read().norm, 2);
    EXPECT_EQ(card_->getChannelNorm(), 2);
    // the name is kept from the edit
    QTest::keyClicks(program_->nameEdit, "Arte");
    EXPECT_STREQ(read().name, "Arte");
}

TEST_F(Setup, DisplaysShowMegahertzAndWholePercent)
{
    struct Case {
        int frequency;
        int percent;
    } cases[] = {{2804, 100}, {2805, 50}, {2810, 0}}; // 65535, 32768, 0
    for (const Case &k : cases) {
        channel c(k.frequency, "x", 254, 0, 0, 216, 0, 0, 5, "id");
        frequency_->setChannel(&c);
        EXPECT_EQ(frequency_->signalDisplay->intValue(), k.percent) << k.frequency;
    }
    // Percentages are cut, not rounded: 32767 * 100 / 65535 is 49.999 and shows 49, while 32768
    // gives 50.0008 and shows 50.
    EXPECT_EQ(forms::signalPercent(32767), 49);
    EXPECT_EQ(forms::megahertz(2804, 4), "175.2500");
    channel e5(2804, "x", 254, 0, 0, 216, 0, 0, 5, "id");
    frequency_->setChannel(&e5);
    EXPECT_DOUBLE_EQ(frequency_->frequencyDisplay->value(), 175.25);
    // The display must have digits enough for the value; QLCDNumber reports an overflow otherwise.
    EXPECT_FALSE(frequency_->frequencyDisplay->checkOverflow(175.25));
    // The last argument is the number of fine-tune steps, applied to both sides of 0.
    frequency_->newRangeSLOT(0, 0, 31);
    EXPECT_EQ(frequency_->fineTune->minimum(), -31);
    EXPECT_EQ(frequency_->fineTune->maximum(), 31);
}

TEST_F(Setup, FineTuningGoesBelowThenToTheFrequency)
{
    channel c(2804, "x", 254, 0, 0, 216, 0, 0, 5, "id");
    load(&c);
    card_->setMute(false);
    emu::clearRequests();
    frequency_->fineTune->setValue(3);
    // Each move of the slider tunes twice, first 16 units or 1 MHz below the target and then the
    // target itself.
    EXPECT_EQ(tunings(), (std::vector<int>{2807 - 16, 2807}));
    EXPECT_FALSE(card_->getMute());
    EXPECT_EQ(read().frequency, 2807);
    // 2804 - 2 = 2802. Counting from the last tuned 2807 would give 2805.
    frequency_->fineTune->setValue(-2);
    EXPECT_EQ(read().frequency, 2802) << "the offset is from the loaded frequency";
}

TEST_F(Setup, ScanUpFromAStationStepsByFiveTwoAndOne)
{
    // from 2827 inside the wide station: by 5 until the signal drops, by 2
    // until the next station, by 1 through it; full scale from its first
    // step, so the middle of the plateau plus one
    std::vector<int> expected = {2832, 2837};
    // 2863 is two units outside the next plateau and still silent, and the step of 2 skips 2864,
    // so 2865 is the first signal and already at full scale.
    for (int f = 2839; f <= 2865; f += 2)
        expected.push_back(f);
    // The plateau ends at 2875 and 2876 is weaker; the scan also tunes the silent 2877 and 2878
    // before it settles.
    for (int f = 2866; f <= 2878; f++)
        expected.push_back(f);
    // The result is approached from 16 units below, as in fine tuning.
    expected.push_back(2871 - 16);
    expected.push_back(2871);
    EXPECT_EQ(scan(2827, frequency_->scanUp), expected);
    EXPECT_EQ(read().frequency, 2871);
    EXPECT_EQ(frequency_->signalDisplay->intValue(), 100);
}

TEST_F(Setup, ScansWrapAtBothEnds)
{
    // down from 2801 below the band's start goes on from 3000 and reaches
    // the last station's plateau at full scale: its middle less one
    std::vector<int> down = scan(2801, frequency_->scanDown);
    ASSERT_GE(down.size(), 3u);
    EXPECT_EQ(down[0], 3000);
    EXPECT_EQ(down[1], 2995);
    EXPECT_EQ(down[2], 2990);
    EXPECT_EQ(down.back(), 2949);
    EXPECT_EQ(read().frequency, 2949);

    // up from 2990: 3005 is tuned, then the scan goes on from 2800; the
    // short station at 2805 is not at full scale, so its strongest step
    std::vector<int> up = scan(2990, frequency_->scanUp);
    EXPECT_EQ(std::vector<int>(up.begin(), up.begin() + 4),
              (std::vector<int>{2995, 3000, 3005, 2805}));
    EXPECT_EQ(read().frequency, 2805);
}

TEST_F(Setup, ATieStopsOnTheFirstStrongestStep)
{
    // 2825 is one unit outside the wide plateau, so the first signal is below full scale and the
    // strongest step decides. 2826 to 2834 are equally strong, and the first of them wins.
    std::vector<int> steps = scan(2810, frequency_->scanUp);
    EXPECT_EQ(std::vector<int>(steps.begin(), steps.begin() + 4),
              (std::vector<int>{2815, 2820, 2825, 2826}));
    EXPECT_EQ(read().frequency, 2826);
    // the box is only kept
    frequency_->knownChannels->setChecked(true);
    // The same start must give the same tunings with the box checked, which shows that it has no
    // effect on the manual scan.
    EXPECT_EQ(scan(2810, frequency_->scanUp), steps);
}

TEST_F(Setup, StopLeavesTheCardWhereTheScanWas)
{
    channel c(2810, "x", 254, 0, 0, 216, 0, 0, 5, "id");
    load(&c);
    frequency_->scanUp->click();
    // The mode is Idle at once here, where the wizard's Stop waits for a further step. The Up
    // click has already tuned 2810 + 5 = 2815, and that is the frequency the page keeps.
    frequency_->stop->click();
    EXPECT_EQ(frequency_->scanMode(), c2freq::Idle);
    EXPECT_TRUE(frequency_->scanUp->isEnabled());
    int at = tunings().back();
    // the armed step still reads the signal but tunes no further
    int reads = count("VIDIOCGTUNER");
    EXPECT_TRUE(QTest::qWaitFor([&] { return count("VIDIOCGTUNER") > reads; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(tunings().back(), at);
    EXPECT_EQ(read().frequency, 2815);
}

TEST_F(Setup, PicturePage)
{
    channel c(2804, "x", 300, -20, 10, 200, 0, 0, 5, "id");
    emu::clearRequests();
    picture_->setChannel(&c);
    // One request for each of the four sliders that moved: brightness, contrast, colour and hue.
    EXPECT_EQ(count("VIDIOCSPICT"), 4);
    EXPECT_EQ(picture_->contrastDisplay->intValue(), 200);
    emu::clearRequests();
    picture_->setChannel(&c);
    EXPECT_EQ(count("VIDIOCSPICT"), 0) << "equal values send nothing";

    // Whiteness has a slider and a display but sends nothing to the card, nor does a channel
    // record take it up.
    picture_->whiteness->setValue(77);
    EXPECT_EQ(picture_->whitenessDisplay->intValue(), 77);
    EXPECT_EQ(count("VIDIOCSPICT"), 0);
    channel out(0, nullptr, 0, 0, 0, 0, 0, 0, -1, nullptr);
    picture_->getChannel(&out);
    EXPECT_EQ(out.color, 300);
    EXPECT_EQ(out.brightness, -20);
    EXPECT_EQ(out.hue, 10);
    EXPECT_EQ(out.contrast, 200);

    // a null record: every slider to 0, a value sent for each that moved
    picture_->hue->setValue(0);
    emu::clearRequests();
    picture_->setChannel(nullptr);
    EXPECT_EQ(count("VIDIOCSPICT"), 3);
    for (QSlider *s : {picture_->brightness, picture_->contrast, picture_->colour, picture_->hue,
                       picture_->whiteness})
        EXPECT_EQ(s->value(), 0);
    picture_->getChannel(&out);
    EXPECT_EQ(out.color, 0);
    EXPECT_EQ(out.contrast, 0);
}

} // namespace
