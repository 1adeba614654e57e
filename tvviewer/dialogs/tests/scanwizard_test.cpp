// The scan wizard on the scan tests' card: its pages, the whole-band scan
// with its step sizes and station rules, Stop and Continue, the known
// channels of a region, Cancel and the hand-over of the records.
#include "channel.h"
#include "country.h"
#include "scanmachine.h"
#include "scanwizard.h"
#include "telvanscreen_v4l.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

// Gives the arguments of the VIDIOCSFREQ requests in the emulator's log, oldest first. The log
// runs on until emu::clearRequests(), so a test clears it just before the action whose tunings it
// wants to compare.
std::vector<int> tunings()
{
    std::vector<int> out;
    for (auto &r : emu::requests())
        if (r.name == "VIDIOCSFREQ")
            out.push_back(std::stoi(r.args));
    return out;
}

class Wizard : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The card has to be in place before the screen is built, because the screen opens
        // /dev/video0 and would otherwise meet the devices of another description.
        scanmachine::install();
        host_ = new QWidget;
        screen_ = new TelvanScreen_v4l(host_, "telvanScreen", false, "/dev/video0", 0, 0, 772, 0);
        screen_->setFreq(2900); // no station here
        wizard_ = new telvanScanWizard(nullptr, nullptr, screen_);
        wizard_->show();
        wizard_->showFirstPage();
        scan_ = wizard_->scanPage();
    }
    void TearDown() override
    {
        // The wizard goes first, while the screen it was given still exists; the screen then goes
        // with host_, its parent. A test that has deleted the wizard itself leaves a null pointer
        // here, which delete ignores.
        delete wizard_;
        delete host_;
    }
    QString title() { return wizard_->currentPage()->title(); }
    void toScanPage()
    {
        // Call this only from the scan page or a page before it: next() does nothing on the last
        // page, so from there the loop would not end.
        while (wizard_->currentPage()->title() != "Scan for Programs")
            wizard_->next();
    }
    void runToEnd()
    {
        // qWaitFor runs the event loop, which lets the scan go on between checks. A failed ASSERT
        // leaves only this helper, so the calling test still carries on with its own checks.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return scan_->scanState() == wizScan::Finished; }, 60000));
    }
    std::vector<int> frequencies()
    {
        std::vector<int> out;
        ChannelList *found = wizard_->channelList();
        for (int i = 0; i < found->count(); i++)
            out.push_back(found->at(i)->frequency);
        return out;
    }

    QWidget *host_ = nullptr;
    TelvanScreen_v4l *screen_ = nullptr;
    telvanScanWizard *wizard_ = nullptr;
    // Belongs to the wizard, as do the other pages and the found list, so it must not be used once
    // the wizard is deleted.
    wizScan *scan_ = nullptr;
};

TEST_F(Wizard, PagesAndTheirChoices)
{
    EXPECT_EQ(wizard_->windowTitle(), "Telvan 2.2.2 - ScanWizard");
    EXPECT_EQ(wizard_->size(), QSize(520, 340));
    EXPECT_FALSE(wizard_->isModal());
    QStringList titles;
    for (int id : wizard_->pageIds())
        titles << wizard_->page(id)->title();
    EXPECT_EQ(titles, QStringList({"Start ScanWizard", "Select your input norm",
                                   "Select your receiving region", "Scan for Programs",
                                   "Finish ScanWizard"}));
    EXPECT_EQ(title(), "Start ScanWizard");
    EXPECT_TRUE(wizard_->startPage()->introduction->isVisible());
    ASSERT_FALSE(wizard_->startPage()->picture->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(wizard_->startPage()->picture->pixmap(Qt::ReturnByValue).size(), QSize(190, 170));
    EXPECT_FALSE(wizard_->startPage()->completion->isVisible());
    EXPECT_FALSE(wizard_->button(QWizard::BackButton)->isEnabled());

    // the tuner's norms only
    wizNorm *norm = wizard_->normPage();
    ASSERT_EQ(norm->normList->count(), 2);
    EXPECT_EQ(norm->normList->itemText(1), "SECAM");
    EXPECT_EQ(norm->norm(), 0);
    // The signal is emitted by hand because QComboBox sends activated only for a user's choice,
    // not for setCurrentIndex(). Row 1 gives norm 2, not 1: the list holds only the tuner's norms,
    // so a row is not a norm number.
    Q_EMIT norm->normList->activated(1);
    EXPECT_EQ(norm->norm(), 2);

    // the region list is for the known channels only
    wizRegion *region = wizard_->regionPage();
    EXPECT_TRUE(region->wholeBand());
    EXPECT_EQ(region->region(), 0);
    EXPECT_FALSE(region->regionList->isEnabled());
    region->wholeBandBox->setChecked(false);
    EXPECT_TRUE(region->regionList->isEnabled());
    // The choice made here must outlast the box being checked again: region() still answers 5
    // below, although the list is disabled by then.
    Q_EMIT region->regionList->highlighted(5);
    region->wholeBandBox->setChecked(true);
    EXPECT_FALSE(region->regionList->isEnabled());
    EXPECT_EQ(region->region(), 5);
    EXPECT_TRUE(region->wholeBand());

    // Four steps lead from the first of the five pages to the last.
    for (int i = 0; i < 4; i++)
        wizard_->next();
    EXPECT_EQ(title(), "Finish ScanWizard");
    EXPECT_TRUE(wizard_->finishPage()->completion->isVisible());
    EXPECT_TRUE(wizard_->button(QWizard::FinishButton)->isVisible());
}

TEST_F(Wizard, TheWholeBandGivesOneRecordPerWideStation)
{
    Q_EMIT wizard_->normPage()->normList->activated(1); // SECAM
    toScanPage();
    EXPECT_EQ(scan_->scanState(), wizScan::Ready);
    EXPECT_EQ(scan_->lowLimit(), 2800);
    EXPECT_EQ(scan_->highLimit(), 3000);
    emu::clearRequests();
    scan_->startButton->click();
    EXPECT_FALSE(scan_->startButton->isEnabled());
    EXPECT_TRUE(scan_->stopButton->isEnabled());
    runToEnd();
    // steps of 5 from the band's start until the first signal
    std::vector<int> steps = tunings();
    // 2800 is silent and 2805 lies one unit beside E5, so it has the first signal; from there the
    // steps are of 1, giving 2806 and 2807.
    EXPECT_EQ(std::vector<int>(steps.begin(), steps.begin() + 4),
              (std::vector<int>{2800, 2805, 2806, 2807}));
    // E5 is above the threshold on two of its steps only: ignored.  The
    // wide station's strongest step is a tie (its first), the plateau met
    // at full scale ends at its middle plus one.
    EXPECT_EQ(frequencies(), (std::vector<int>{2826, 2871, 2947}));
    ChannelList *found = wizard_->channelList();
    // A station found without a table is named by its frequency in megahertz, a sixteenth for each
    // unit: 2826 / 16 = 176.625. Four decimals are enough to show a sixteenth exactly.
    EXPECT_STREQ(found->at(0)->name, "176.6250");
    EXPECT_STREQ(found->at(1)->name, "179.4375");
    EXPECT_STREQ(found->at(2)->name, "184.1875");
    for (int i = 0; i < 3; i++) {
        channel *c = found->at(i);
        EXPECT_STREQ(c->channelId, "??");
        // The norm comes from the norm page, SECAM as chosen above, and the country from the
        // region page, which this test leaves at 0.
        EXPECT_EQ(c->norm, 2);
        EXPECT_EQ(c->input, 0);
        EXPECT_EQ(c->country, 0);
        EXPECT_EQ(c->color, 254);
        EXPECT_EQ(c->contrast, 216);
    }
    EXPECT_EQ(scan_->foundCounter->text(), "3");
    EXPECT_GT(steps.back(), 3000 - 2) << "the scan ends above the band, it does not wrap";
    EXPECT_FALSE(scan_->startButton->isEnabled());
    EXPECT_FALSE(scan_->stopButton->isEnabled());
}

TEST_F(Wizard, StopContinueAndBackToTheRegionPage)
{
    toScanPage();
    scan_->startButton->click();
    // Waiting for the first record fixes where the scan is stopped: just behind the wide station,
    // which makes the frequency after Continue predictable.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scan_->foundCounter->text() == "1"; }, 20000));
    scan_->stopButton->click();
    // Stop is only a request. The step already due has to run before the page is Paused, hence the
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scan_->scanState() == wizScan::Paused; }, 5000));
    EXPECT_EQ(scan_->startButton->text(), "Continue");
    EXPECT_TRUE(scan_->startButton->isEnabled());
    EXPECT_FALSE(scan_->stopButton->isEnabled());
    // Continue goes on from the end of the station found, by 2
    emu::clearRequests();
    scan_->startButton->click();
    // No events run between the click and this check, so Continue must tune within the click
    // itself. The ASSERT also keeps front() off an empty vector.
    ASSERT_FALSE(tunings().empty());
    EXPECT_EQ(tunings().front(), 2835 + 2);
    runToEnd();
    // The same three records as in an uninterrupted scan: the pause neither loses a station nor
    // adds one twice.
    EXPECT_EQ(frequencies(), (std::vector<int>{2826, 2871, 2947}));

    // back and forth resets the page; the records stay until Start
    wizard_->back();
    EXPECT_EQ(title(), "Select your receiving region");
    wizard_->next();
    EXPECT_EQ(scan_->scanState(), wizScan::Ready);
    EXPECT_EQ(scan_->startButton->text(), "Start");
    EXPECT_TRUE(scan_->startButton->isEnabled());
    EXPECT_EQ(scan_->foundCounter->text(), "0");
    EXPECT_EQ(wizard_->channelList()->count(), 3);
    scan_->startButton->click();
    EXPECT_EQ(wizard_->channelList()->count(), 0);

    // leaving the page stops the scan; Cancel frees the records found
    ASSERT_TRUE(QTest::qWaitFor([&] { return scan_->foundCounter->text() == "1"; }, 20000));
    QSignalSpy ended(wizard_, &telvanScanWizard::endWizardSIGNAL);
    // The scan is still running here. The list is emptied at once, but a step is still due, so the
    // state is StopRequested first and Paused later; the second count shows that this late step
    // adds no record.
    wizard_->reject();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(wizard_->isAccepted());
    EXPECT_EQ(wizard_->channelList()->count(), 0);
    EXPECT_EQ(scan_->scanState(), wizScan::StopRequested);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scan_->scanState() == wizScan::Paused; }, 5000));
    EXPECT_EQ(wizard_->channelList()->count(), 0);
}

TEST_F(Wizard, KnownChannelsTestEveryEntryOnce)
{
    wizard_->regionPage()->wholeBandBox->setChecked(false);
    Q_EMIT wizard_->regionPage()->regionList->highlighted(5); // Europe West
    toScanPage();
    emu::clearRequests();
    scan_->startButton->click();
    runToEnd();
    std::vector<int> steps = tunings();
    const FrequencyTable &table = frequencyTable(5);
    // One tuning for each table entry, in the table's order. The frequency is cut to whole units:
    // 175250 kHz * 16 / 1000 = 2804.
    ASSERT_EQ(int(steps.size()), table.count);
    for (int i = 0; i < table.count; i++)
        EXPECT_EQ(steps[size_t(i)], table.entries[i].kHz * 16 / 1000) << table.entries[i].name;
    ChannelList *found = wizard_->channelList();
    // E5, too narrow for the whole-band scan, is accepted here, where each entry is tuned just
    // once.
    ASSERT_EQ(found->count(), 1);
    EXPECT_STREQ(found->at(0)->name, "channel E5");
    EXPECT_STREQ(found->at(0)->channelId, "E5");
    EXPECT_EQ(found->at(0)->frequency, 2804);
    EXPECT_EQ(found->at(0)->country, 5);

    // Finish hands the records over: the found list no longer owns them
    QSignalSpy ended(wizard_, &telvanScanWizard::endWizardSIGNAL);
    while (title() != "Finish ScanWizard")
        wizard_->next();
    wizard_->accept();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(wizard_->isAccepted());
    ChannelList mine;
    // From the hand-over on, this list has to free the records.
    mine.setAutoDelete(true);
    wizard_->handOver(&mine);
    EXPECT_EQ(found->count(), 0);
    ASSERT_EQ(mine.count(), 1);
    EXPECT_STREQ(mine.at(0)->name, "channel E5");
    delete wizard_; // frees nothing of ours
    // Keeps TearDown from deleting the wizard a second time. The found pointer is dead from here
    // on too, while the record in mine must still be readable.
    wizard_ = nullptr;
    EXPECT_STREQ(mine.at(0)->channelId, "E5");
}

} // namespace
