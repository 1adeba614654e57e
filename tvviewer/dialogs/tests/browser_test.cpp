// The program browser with a list of its own: rows and numbers, digit
// entry, moves, renaming in place, the selection following the main window
// and an empty list.
#include "channel.h"
#include "programbrowser.h"
#include "rcfile.h"

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

// Drives the program browser through a window that is really shown and compares its rows, its
// selection and its switch signal with a list the fixture owns. open() passes that list by
// pointer, so window and tests work on the same channel records. list_.at(i) also makes entry i
// the current one: a test moves there and then calls activeChannelChangedSLOT, which brings the
// selection along. window_ is declared last and so is destroyed first, before the list and the
// configuration it was given.
class Browser : public testing::Test
{
  protected:
    void SetUp() override
    {
        config_ = std::make_unique<rcfile>();
        list_.setAutoDelete(true);
        fill(12);
    }
    // With auto-delete on, clear() frees the old channels, so pointers into an earlier filling are
    // dead after this call. Name and id differ by one: i = 0 gives P1 with id E2, which lets a
    // test tell a row number from a channel id.
    void fill(int n)
    {
        list_.clear();
        for (int i = 0; i < n; i++) {
            QByteArray name = "P" + QByteArray::number(i + 1);
            QByteArray id = "E" + QByteArray::number(i + 2);
            list_.append(
                new channel(1000 + i, name.constData(), 254, 0, 0, 216, 0, 0, 5, id.constData()));
        }
        list_.first();
    }
    // Call it after the list and the configuration are as the test wants them. Waiting for the
    // exposure puts the window on screen before keys are sent to it.
    telvanChannelWidget *open()
    {
        window_ = std::make_unique<telvanChannelWidget>(config_.get());
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        window_->newChannelListSLOT(&list_);
        return window_.get();
    }
    QStringList column(int c)
    {
        QStringList out;
        telProgramList *rows = window_->programList();
        for (int i = 0; i < rows->topLevelItemCount(); i++)
            out << rows->topLevelItem(i)->text(c);
        return out;
    }
    QString selected()
    {
        auto rows = window_->programList()->selectedItems();
        return rows.isEmpty() ? QString() : rows.first()->text(1);
    }
    void type(const char *keys) { QTest::keyClicks(window_->programList(), keys); }

    std::unique_ptr<rcfile> config_;
    ChannelList list_;
    std::unique_ptr<telvanChannelWidget> window_;
};

TEST_F(Browser, RowsAreNumberedInOrder)
{
    open();
    EXPECT_EQ(window_->windowTitle(), "Program Browser");
    EXPECT_EQ(window_->size(), QSize(210, 260));
    EXPECT_EQ(column(0), (QStringList{" 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8", " 9", "10",
                                      "11", "12"}));
    EXPECT_EQ(column(1).first(), "P1");
    // at(11) also moves the list's current entry to P12. The selection checked below is still P1,
    // because no slot has told the window of the move.
    EXPECT_EQ(list_.at(11)->number, 12);
    EXPECT_EQ(window_->button(5)->toolTip(), "move up");
    EXPECT_EQ(selected(), "P1");
}

TEST_F(Browser, DigitsSelectAProgram)
{
    open();
    QSignalSpy switched(window_.get(), &telvanChannelWidget::channelSelectedSIGNAL);
    // A 1 could still become 10, 11 or 12 in this list, so the two keys must give one switch to
    // P12, not a first one to P1.
    type("12");
    EXPECT_EQ(selected(), "P12");
    EXPECT_EQ(list_.at(), 11);
    EXPECT_EQ(switched.count(), 1);
    type("3");
    EXPECT_TRUE(QTest::qWaitFor([&] { return selected() == "P3"; }, 5000));
    switched.clear();
    type("0");
    window_->programList()->keyTimerSLOT(); // the entry ends as its timer would end it
    EXPECT_EQ(switched.count(), 0);
    EXPECT_EQ(selected(), "P3");
}

TEST_F(Browser, ChannelIdsWithNumberStyleTwo)
{
    // Set before open(), as the rows are filled there. The twelve ids run from E2 to E13, and in
    // text order E10 to E13 come before E2.
    config_->ol_programnumberstyle = 2;
    open();
    EXPECT_EQ(column(0).first(), "E10") << "sorted as text";
    EXPECT_TRUE(column(0).contains("E2"));
}

TEST_F(Browser, MovesStayInsideTheList)
{
    fill(5);
    open();
    QSignalSpy switched(window_.get(), &telvanChannelWidget::channelSelectedSIGNAL);
    window_->button(5)->trigger(); // up on the first
    EXPECT_EQ(column(1), (QStringList{"P1", "P2", "P3", "P4", "P5"}));
    list_.at(4);
    window_->activeChannelChangedSLOT();
    EXPECT_EQ(selected(), "P5");
    switched.clear();
    window_->button(6)->trigger(); // down on the last
    EXPECT_EQ(column(1), (QStringList{"P1", "P2", "P3", "P4", "P5"}));
    EXPECT_EQ(switched.count(), 0);
    list_.at(2);
    window_->activeChannelChangedSLOT();
    // Cleared here so that the count below covers the move alone.
    switched.clear();
    window_->button(6)->trigger(); // down on row 3
    EXPECT_EQ(column(1), (QStringList{"P1", "P2", "P4", "P3", "P5"}));
    EXPECT_EQ(column(0), (QStringList{" 1", " 2", " 3", " 4", " 5"}));
    // The moved entry stays current: P3 goes from index 2 to 3, the selection follows it and the
    // numbers in column 0 are dealt out anew.
    EXPECT_EQ(list_.at(), 3);
    EXPECT_EQ(selected(), "P3");
    EXPECT_EQ(switched.count(), 1);
}

TEST_F(Browser, RenamingInPlace)
{
    open();
    telProgramList *rows = window_->programList();
    rows->setFocus();
    list_.at(1);
    window_->activeChannelChangedSLOT();
    QSignalSpy switched(window_.get(), &telvanChannelWidget::channelSelectedSIGNAL);
    QTest::keyClick(rows, Qt::Key_Return);
    ASSERT_TRUE(rows->editor()->isVisible());
    EXPECT_EQ(rows->editor()->text(), "P2");
    rows->editor()->selectAll();
    QTest::keyClicks(rows->editor(), "Arte");
    // The record already holds the typed name here, before Return is pressed.
    EXPECT_STREQ(list_.at(1)->name, "Arte");
    QTest::keyClick(rows->editor(), Qt::Key_Return);
    EXPECT_FALSE(rows->editor()->isVisible());
    EXPECT_EQ(selected(), "Arte");
    EXPECT_EQ(switched.count(), 1);
    EXPECT_EQ(list_.at(), 1);
    // a long name is cut to what a record holds
    QTest::keyClick(rows, Qt::Key_Return);
    ASSERT_TRUE(rows->editor()->isVisible());
    rows->editor()->setText(QString(300, QLatin1Char('x')));
    EXPECT_EQ(std::strlen(list_.at(1)->name), size_t(channel::kMaxText));
}

TEST_F(Browser, ClosingHidesAndAnEmptyListLeavesNoRows)
{
    open();
    QSignalSpy down(window_.get(), &telvanChannelWidget::popDown);
    window_->close();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(down.count(), 1);
    list_.clear();
    window_->newChannelListSLOT(&list_);
    EXPECT_EQ(window_->programList()->topLevelItemCount(), 0);
}

} // namespace
