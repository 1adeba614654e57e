// The application object in the test program: the mixer windows it makes
// and how they are wired to the main window.
#include "merovia/emu.h"
#include "rcfile.h"
#include "telmixer.h"
#include "tvapplication.h"

#include <KActionCollection>
#include <KConfigGroup>
#include <KSharedConfig>
#include <QAction>
#include <QSlider>
#include <QTest>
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
        app()->setUp(TelvanCommandLine{});
    }
    void TearDown() override { QMetaObject::invokeMethod(app(), "shutDownSLOT"); }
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

} // namespace
