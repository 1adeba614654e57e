// The application object in the test program: the mixer windows it makes
// and how they are wired to the main window, and the program browser driven
// through the X server as a user drives it (xdotool).
#include "channel.h"
#include "fixture/display.h"
#include "merovia/emu.h"
#include "programbrowser.h"
#include "rcfile.h"
#include "telmixer.h"
#include "tvapplication.h"

#include <KActionCollection>
#include <KConfigGroup>
#include <KSharedConfig>
#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

class Application : public testing::Test
{
  protected:
    void SetUp() override
    {
        qputenv("PATH", QByteArray(TUNERPREP_DIR) + ":" + qgetenv("PATH"));
        emu::restart();
        auto config = KSharedConfig::openConfig(QStringLiteral("telvanrc"), KConfig::NoGlobals);
        KConfigGroup(config, "CONFIG__path_to_somewhere").writeEntry("newStyleDataDir", true);
        KConfigGroup(config, "CONFIG__config").writeEntry("og_first_time", 0);
        config->sync();
        seed();
        app()->setUp(TelvanCommandLine{});
    }
    void TearDown() override { QMetaObject::invokeMethod(app(), "shutDownSLOT"); }
    virtual void seed() {}
    static TVApplication *app() { return static_cast<TVApplication *>(qApp); }
};

TEST_F(Application, TheMixerActionFollowsItsWindow)
{
    const QList<telMixer *> &mixers = app()->mixerWindows();
    ASSERT_EQ(mixers.size(), 2) << "the standard machine has two mixers";
    telvanMainWidget *main = app()->mainWindow();
    QAction *first = main->actionCollection()->action(QStringLiteral("mixer_0"));
    QAction *second = main->actionCollection()->action(QStringLiteral("mixer_1"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(mixers[0]->isVisible());

    first->trigger();
    EXPECT_TRUE(first->isChecked());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mixers[0]));
    second->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mixers[1]));
    mixers[0]->close();
    EXPECT_FALSE(first->isChecked()) << "closing the window unchecks its entry";
    EXPECT_TRUE(second->isChecked());
    mixers[1]->close();
    EXPECT_FALSE(second->isChecked());
}

TEST_F(Application, TheFirstMixerCarriesTheTvSound)
{
    const QList<telMixer *> &mixers = app()->mixerWindows();
    ASSERT_EQ(mixers.size(), 2);
    telSlider *tv = mixers[0]->control(6);
    ASSERT_NE(tv, nullptr);
    const int before = tv->leftValue();
    QMetaObject::invokeMethod(app()->mainWindow(), "volumeUpSLOT");
    EXPECT_EQ(tv->leftValue(), before + 5);
    telSlider *other = mixers[1]->control(6);
    ASSERT_NE(other, nullptr);
    const int untouched = other->leftValue();
    QMetaObject::invokeMethod(app()->mainWindow(), "volumeUpSLOT");
    EXPECT_EQ(other->leftValue(), untouched) << "only the mixer index's window is wired";
}

// Counts the events of a type that reach a widget.
struct EventCounter : QObject {
    explicit EventCounter(QEvent::Type type) : type(type) {}
    QEvent::Type type;
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == type;
        return false;
    }
};

// The programs P1 ... Pn, P<i> on frequency 1000 + i.
class Browser : public Application
{
  protected:
    virtual int programs() const { return 12; }
    void seed() override
    {
        rcfile paths;
        const QString file = paths.dataDirPath + QStringLiteral("/default.ch");
        ChannelList list(file, false);
        list.setAutoDelete(true);
        for (int i = 1; i <= programs(); i++) {
            QByteArray name = "P" + QByteArray::number(i);
            list.append(new channel(1000 + i, name.constData(), 254, 0, 0, 216, 0, 0, -1, "id"));
        }
        list.saveAs(file);
    }
    // Opens the browser from the main window and gives it the focus.
    telvanChannelWidget *open()
    {
        // a key held longer than the repeat delay on a busy machine must
        // not come twice
        xset({"r", "off"});
        // the pointer out of the way: crossing events close the editor
        xdo({"mousemove", "1023", "767"});
        telvanMainWidget *main = app()->mainWindow();
        main->actionCollection()->action(QStringLiteral("prog_browser"))->trigger();
        telvanChannelWidget *browser = app()->programBrowser();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(browser));
        // This session has no icon theme, so the tool bar's buttons show
        // their texts: wide enough for all of them.
        browser->resize(800, 260);
        EXPECT_TRUE(QTest::qWaitFor(
            [browser] {
                QWidget *last =
                    browser->findChild<QToolBar *>()->widgetForAction(browser->button(4));
                return last && last->isVisible();
            },
            5000));
        xdo({"windowactivate", "--sync", std::to_string(browser->winId())});
        EXPECT_TRUE(QTest::qWaitForWindowActive(browser));
        // typed keys go to the rows
        browser->programList()->setFocus();
        EXPECT_TRUE(
            QTest::qWaitFor([browser] { return browser->programList()->hasFocus(); }, 5000));
        return browser;
    }
    static void xset(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "xset");
        EXPECT_EQ(fixture::run(arguments).status, 0);
    }
    static void xdo(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "xdotool");
        EXPECT_EQ(fixture::run(arguments).status, 0);
    }
    // Clicks that tool-bar button of the browser and waits until the click
    // has arrived.
    void click(telvanChannelWidget *browser, int id)
    {
        QWidget *button = browser->findChild<QToolBar *>()->widgetForAction(browser->button(id));
        ASSERT_NE(button, nullptr);
        EventCounter releases(QEvent::MouseButtonRelease);
        button->installEventFilter(&releases);
        // on the browser's X window where the X server has it: the window
        // manager may have moved it since Qt last heard of its place
        const QPoint at = origin(browser) + button->mapTo(browser, button->rect().center());
        xdo({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return releases.count == 1; }, 5000));
        button->removeEventFilter(&releases);
    }
    // The window's top left corner on the screen, as xwininfo tells it.
    static QPoint origin(QWidget *window)
    {
        const std::string info =
            fixture::run({"xwininfo", "-id", std::to_string(window->winId())}).out;
        auto number = [&info](const char *key) {
            size_t at = info.find(key);
            return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + std::strlen(key));
        };
        return QPoint(number("Absolute upper-left X:"), number("Absolute upper-left Y:"));
    }
    static QString selected(telvanChannelWidget *browser)
    {
        auto rows = browser->programList()->selectedItems();
        return rows.isEmpty() ? QString() : rows.first()->text(1);
    }
    static QStringList column(telvanChannelWidget *browser, int c)
    {
        QStringList out;
        telProgramList *rows = browser->programList();
        for (int i = 0; i < rows->topLevelItemCount(); i++)
            out << rows->topLevelItem(i)->text(c);
        return out;
    }
    static bool tunedTo(int frequency)
    {
        for (const emu::Request &r : emu::requests())
            if (r.name == "VIDIOCSFREQ" && r.args == std::to_string(frequency))
                return true;
        return false;
    }
    int current() const { return app()->mainWindow()->channelList()->at(); }
};

class FiveProgrammes : public Browser
{
    int programs() const override { return 5; }
};

TEST_F(Browser, TypedDigitsSelectAndTune)
{
    telvanChannelWidget *browser = open();
    EXPECT_EQ(column(browser, 0).size(), 12);
    EXPECT_EQ(column(browser, 0).first(), " 1");
    EXPECT_EQ(column(browser, 0).last(), "12");
    EXPECT_EQ(selected(browser), "P1");
    QSignalSpy switched(browser, &telvanChannelWidget::channelSelectedSIGNAL);
    xdo({"key", "1", "2"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return current() == 11; }, 5000));
    EXPECT_EQ(selected(browser), "P12");
    EXPECT_TRUE(QTest::qWaitFor([] { return tunedTo(1012); }, 5000));
    EXPECT_EQ(switched.count(), 1);

    // 0 matches no row: nothing is selected anew once the entry ends
    switched.clear();
    EventCounter keys(QEvent::KeyPress);
    browser->programList()->installEventFilter(&keys);
    xdo({"key", "0"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.count == 1; }, 5000));
    browser->programList()->keyTimerSLOT(); // the entry ends as its timer would end it
    EXPECT_EQ(switched.count(), 0);
    EXPECT_EQ(selected(browser), "P12");
    EXPECT_EQ(current(), 11);

    // a channel change in the main window moves the selection
    QMetaObject::invokeMethod(app()->mainWindow(), "channelUpSLOT");
    EXPECT_EQ(selected(browser), QString("P%1").arg(current() + 1));
}

TEST_F(FiveProgrammes, MovesFromTheToolBar)
{
    telvanChannelWidget *browser = open();
    click(browser, 5); // up on the first
    EXPECT_EQ(column(browser, 1), (QStringList{"P1", "P2", "P3", "P4", "P5"}));
    app()->mainWindow()->switchToChannel(5); // numbers count from 1
    EXPECT_EQ(selected(browser), "P5");
    click(browser, 6); // down on the last
    EXPECT_EQ(column(browser, 1), (QStringList{"P1", "P2", "P3", "P4", "P5"}));

    app()->mainWindow()->switchToChannel(3);
    QSignalSpy switched(browser, &telvanChannelWidget::channelSelectedSIGNAL);
    click(browser, 6); // down on row 3
    ASSERT_TRUE(QTest::qWaitFor([&] { return switched.count() == 1; }, 5000));
    EXPECT_EQ(column(browser, 1), (QStringList{"P1", "P2", "P4", "P3", "P5"}));
    EXPECT_EQ(column(browser, 0), (QStringList{" 1", " 2", " 3", " 4", " 5"}));
    EXPECT_EQ(current(), 3);
    EXPECT_EQ(selected(browser), "P3");
}

TEST_F(FiveProgrammes, RenameWithReturnAndClose)
{
    telvanChannelWidget *browser = open();
    app()->mainWindow()->switchToChannel(2);
    telProgramList *rows = browser->programList();
    QSignalSpy switched(browser, &telvanChannelWidget::channelSelectedSIGNAL);
    xdo({"key", "Return"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->editor()->isVisible(); }, 5000));
    EXPECT_EQ(rows->editor()->text(), "P2");
    xdo({"key", "ctrl+a"});
    xdo({"type", "Arte"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->editor()->text() == "Arte"; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->editor()->hasFocus(); }, 5000));
    xdo({"key", "Return"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rows->editor()->isVisible(); }, 5000));
    EXPECT_STREQ(app()->mainWindow()->channelList()->at(1)->name, "Arte");
    EXPECT_EQ(selected(browser), "Arte");
    EXPECT_EQ(switched.count(), 1);
    EXPECT_FALSE(rows->editor()->isVisible()) << "the Return that closed it opens nothing";

    // the close button hides the browser and unchecks its entry
    QAction *entry =
        app()->mainWindow()->actionCollection()->action(QStringLiteral("prog_browser"));
    EXPECT_TRUE(entry->isChecked());
    QSignalSpy down(browser, &telvanChannelWidget::popDown);
    click(browser, 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->isVisible(); }, 5000));
    EXPECT_EQ(down.count(), 1);
    EXPECT_FALSE(entry->isChecked());
}

} // namespace
