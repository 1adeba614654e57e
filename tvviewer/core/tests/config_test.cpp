// The configuration object: defaults, reading, writing, the first start's
// move of old channel files.
#include <KConfig>
#include <KConfigGroup>
#include <KSharedConfig>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

#include "fixture/display.h"
#include "rcfile.h"

namespace
{

// The place where KConfig looks for the bare name telvanrc, so the tests and the configuration
// object meet in the same file.
QString configFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/telvanrc");
}

// Replaces the whole file, bypassing KConfig. openConfig() hands out a shared object per name and
// flags, which could still hold the values of an earlier test; reparsing makes it read the new
// text.
void writeConfigFile(const std::string &text)
{
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    fixture::writeFile(configFile().toStdString(), text);
    KSharedConfig::openConfig(QStringLiteral("telvanrc"), KConfig::NoGlobals)
        ->reparseConfiguration();
}

// Closes every message box that appears, keeping its text.
class BoxCloser
{
  public:
    // A modal box runs its own event loop and would block the test. The timer keeps firing inside
    // that loop, which is where the box gets found and closed.
    BoxCloser()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget *box = QApplication::activeModalWidget();
            // No box is open at most ticks; the timer simply tries again 20 ms later.
            if (!box)
                return;
            // A message box shows its text in labels; those without text, such as the one for the
            // icon, are skipped.
            QStringList texts;
            for (QLabel *l : box->findChildren<QLabel *>())
                if (!l->text().isEmpty())
                    texts << l->text();
            // Recorded before closing, while the box and its labels surely exist. Closing it in
            // the same tick keeps the next one from counting it twice.
            seen.push_back({box->windowTitle(), texts.join(QStringLiteral("|"))});
            box->close();
        });
        timer_.start(20);
    }
    // Window title and label texts of each box, in order of appearance.
    std::vector<std::pair<QString, QString>> seen;

  private:
    // Declared last and so destroyed first: no tick can touch seen after it is gone.
    QTimer timer_;
};

// The state after old channel files have been dealt with. Tests that start from it are not about
// that move and need no BoxCloser.
const char *const kMigrated = "[CONFIG__path_to_somewhere]\nnewStyleDataDir=true\n";

TEST(Configuration, WithoutStoredValuesEverythingIsTheDefault)
{
    // One value that is no number and one far out of range, to show that the first is replaced and
    // the second is not.
    writeConfigFile(std::string(kMigrated) + "[CONFIG__general_config]\nhue=xyz\ncolor=9999\n");
    {
        rcfile rc;
        // The result is the version stored in the file, 0 when there is none.
        EXPECT_EQ(rc.readConfig(), 0);
        telvanSettings defaults;
        EXPECT_EQ(rc.hue, defaults.hue); // no number: the default
        EXPECT_EQ(rc.color, 9999);       // kept as read; its users bound it
        EXPECT_EQ(rc.frequency, 772);
        EXPECT_EQ(rc.channelListName, "default.ch");
        // A rectangle of zero width and height is what Qt calls null, so the unset geometry can be
        // told from a real one.
        EXPECT_TRUE(rc.ol_geometry.isNull());
        EXPECT_EQ(rc.ol_geometry, QRect(0, 0, 0, 0));
        EXPECT_TRUE(rc.vc_keepar);
        EXPECT_EQ(rc.ol_allowdocking, 1);
        EXPECT_TRUE(QDir(rc.dataDirPath).exists());
        EXPECT_EQ(rc.dataDirPath,
                  QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/telvan"));
    }
    // Opened only after the block above has ended, because destroying the object writes the file,
    // now with version 811.
    KConfig stored(configFile(), KConfig::SimpleConfig);
    EXPECT_EQ(KConfigGroup(&stored, "CONFIG__config").readEntry("version", 0), 811);
}

TEST(Configuration, StoredValuesComeBack)
{
    writeConfigFile(
        std::string(kMigrated) +
        "[CONFIG__config]\nversion=700\n[CONFIG__behaviour]\nol_geometry=10,20,300,200\n"
        "ScreenSaverMode=Never\n[CONFIG__video_streamer]\nvc_keepar=false\n");
    rcfile rc;
    // The stored version is returned as it is, so a caller can tell that the file comes from
    // version 700.
    EXPECT_EQ(rc.readConfig(), 700);
    EXPECT_EQ(rc.ol_geometry, QRect(10, 20, 300, 200));
    EXPECT_EQ(rc.ScreenSaverMode, "Never");
    EXPECT_FALSE(rc.vc_keepar);
    rc.vol_left = 55;
    // An explicit write is needed here: rc is still alive when the second object reads, so its
    // destructor cannot have stored the 55 yet.
    rc.writeConfig();
    rcfile again;
    again.readConfig();
    EXPECT_EQ(again.vol_left, 55);
    // Values that were only read must survive the rewrite as well.
    EXPECT_EQ(again.ol_geometry, QRect(10, 20, 300, 200));
}

// The object is created and destroyed without ever reading, so the file shows the built-in
// defaults alone. A new setting needs a row in the table, or the count of keys no longer fits.
TEST(Configuration, DestroyingADefaultObjectWritesEveryKey)
{
    writeConfigFile("");
    {
        rcfile rc;
    }
    // Values are compared as the text in the file. That fixes the spelling too: some switches are
    // stored as true, others as 1, and a rectangle as four numbers with commas.
    const struct {
        const char *group, *key, *value;
    } table[] = {
        {"CONFIG__config", "version", "811"},
        {"CONFIG__config", "og_first_time", "1"},
        {"CONFIG__general_config", "capture", "1"},
        {"CONFIG__general_config", "color", "254"},
        {"CONFIG__general_config", "hue", "0"},
        {"CONFIG__general_config", "contrast", "216"},
        {"CONFIG__general_config", "brightness", "0"},
        {"CONFIG__general_config", "norm", "0"},
        {"CONFIG__general_config", "input", "0"},
        {"CONFIG__general_config", "frequency", "772"},
        {"CONFIG__general_config", "country_id", "0"},
        {"CONFIG__path_to_somewhere", "country_name", "atlantis"},
        {"CONFIG__path_to_somewhere", "channelListName", "default.ch"},
        {"CONFIG__path_to_somewhere", "bttvDeviceName", "/dev/video0"},
        {"CONFIG__path_to_somewhere", "ircDeviceName", "unused"},
        {"CONFIG__path_to_somewhere", "ircDataName", "unused"},
        {"CONFIG__mixer", "use_tv_volume", "0"},
        {"CONFIG__mixer", "use_master_volume", "0"},
        {"CONFIG__mixer", "unmuted", "1"},
        {"CONFIG__mixer", "vol_left", "20"},
        {"CONFIG__mixer", "vol_right", "20"},
        {"CONFIG__mixer", "mixerDeviceName", "/dev/mixer"},
        {"CONFIG__mixer", "mixerDevice", "255"},
        {"CONFIG__mixer", "focusmute", "0"},
        {"CONFIG__snap_shot", "ss_fixed", "0"},
        {"CONFIG__snap_shot", "ss_width", "160"},
        {"CONFIG__snap_shot", "ss_height", "120"},
        {"CONFIG__snap_shot", "ss_format", "0"},
        {"CONFIG__snap_shot", "ss_quality", "75"},
        {"CONFIG__snap_shot", "ss_prefix", "./"},
        {"CONFIG__video_streamer", "vc_audioformat", "0"},
        {"CONFIG__video_streamer", "vc_dimension", "0"},
        {"CONFIG__video_streamer", "vc_format", "6"},
        {"CONFIG__video_streamer", "vc_audiocapture", "true"},
        {"CONFIG__video_streamer", "vc_videocapture", "true"},
        {"CONFIG__video_streamer", "vc_keepar", "true"},
        {"CONFIG__video_streamer", "vc_fps", "10"},
        {"CONFIG__video_streamer", "vc_channels", "1"},
        {"CONFIG__video_streamer", "vc_bits", "8"},
        {"CONFIG__video_streamer", "vc_rate", "11025"},
        {"CONFIG__video_streamer", "vc_tempName", "./"},
        {"CONFIG__video_streamer", "vc_video_clip", "0"},
        {"CONFIG__video_streamer", "vc_height", "120"},
        {"CONFIG__video_streamer", "vc_width", "160"},
        {"CONFIG__video_streamer", "vc_frames", "3600"},
        {"CONFIG__video_streamer", "vc_frames_unlimited", "1"},
        {"CONFIG__screen", "fs_upper_left", "0"},
        {"CONFIG__screen", "fs_x", "0"},
        {"CONFIG__screen", "fs_y", "0"},
        {"CONFIG__screen", "fs_switch_res", "0"},
        {"CONFIG__screen", "fs_infooverlay", "1"},
        {"CONFIG__screen", "fs_res", "0"},
        {"CONFIG__screen", "aspect_ratio", "2"},
        {"CONFIG__screen", "autoar", "0"},
        {"CONFIG__screen", "fixar", "0"},
        {"CONFIG__behaviour", "ol_restore", "0"},
        {"CONFIG__behaviour", "ol_toolbar", "1"},
        {"CONFIG__behaviour", "ol_menubar", "1"},
        {"CONFIG__behaviour", "ol_statusbar", "1"},
        {"CONFIG__behaviour", "ol_allbar", "1"},
        {"CONFIG__behaviour", "ol_geometry", "0,0,0,0"},
        {"CONFIG__behaviour", "ol_channel", "0"},
        {"CONFIG__behaviour", "ol_tooltips", "1"},
        {"CONFIG__behaviour", "automouse", "0"},
        {"CONFIG__behaviour", "alwaysOnTop", "0"},
        {"CONFIG__behaviour", "autosave", "1"},
        {"CONFIG__behaviour", "autott", "1"},
        {"CONFIG__behaviour", "ScreenSaverMode", "WindowVisible"},
        {"CONFIG__behaviour", "posOfChannelBox", "3"},
        {"CONFIG__behaviour", "autoplaceChannelBox", "0"},
        {"CONFIG__behaviour", "ol_mix_wasvis", "0"},
        {"CONFIG__behaviour", "ol_ch_wasvis", "0"},
        {"CONFIG__behaviour", "ol_allowdocking", "1"},
        {"CONFIG__behaviour", "ol_keyTimeOut", "1000"},
        {"CONFIG__behaviour", "ol_programnumberstyle", "0"},
    };
    KConfig stored(configFile(), KConfig::SimpleConfig);
    // The total over all groups catches keys the table does not know; the loop after it catches
    // missing or different ones. A missing key reads as an empty text, which no row expects.
    std::size_t keys = 0;
    for (const QString &group : stored.groupList())
        keys += std::size_t(KConfigGroup(&stored, group).keyList().size());
    EXPECT_EQ(keys, std::size(table));
    for (auto &row : table)
        EXPECT_EQ(KConfigGroup(&stored, row.group).readEntry(row.key, QString()).toStdString(),
                  row.value)
            << row.group << " " << row.key;
}

// The old folder is named in the configuration. The first read copies its channel files to the
// data folder, tells the user once and stores a flag; a later object finds the flag and stays
// quiet.
TEST(Configuration, FirstStartMovesOldChannelFilesOnce)
{
    // an old folder whose name a shell would take apart
    QString home = QDir::homePath();
    // Passed to a shell, this name would end the quoting and run touch, leaving a file x or y
    // behind. Copying must treat it as a plain path.
    QString old = home + QStringLiteral("/old \"files\" $(touch x) ;touch y");
    ASSERT_TRUE(QDir().mkpath(old));
    // Each file contains its own name, so the checks below show that the right content arrived
    // under the right name. The second name has a blank, and the hidden file must not be copied.
    for (const char *name : {"a.ch", "b c.ch", ".hidden"})
        fixture::writeFile((old + QLatin1Char('/') + QLatin1String(name)).toStdString(), name);
    // KConfig writes the path itself, so it does the escaping that the file format needs. sync()
    // puts it on disk before the shared object is told to read again.
    KConfig seed(configFile(), KConfig::SimpleConfig);
    KConfigGroup(&seed, "CONFIG__path_to_somewhere").writeEntry("dataDir", old);
    seed.sync();
    KSharedConfig::openConfig(QStringLiteral("telvanrc"), KConfig::NoGlobals)
        ->reparseConfiguration();

    // Must exist before readConfig(), which would otherwise wait for someone to close the box.
    BoxCloser boxes;
    QString data;
    {
        rcfile rc;
        rc.readConfig();
        // Copied out because rc ends with the block, and its end is what completes the file
        // examined later.
        data = rc.dataDirPath;
    }
    // Stops the test on a wrong count, since the next lines index the first box.
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].first, "Telvan");
    EXPECT_TRUE(boxes.seen[0].second.contains(
        QStringLiteral("Old channel files found.\nCopying them to share/apps/telvan.\nYou can "
                       "remove them from %1 after.")
            .arg(old)))
        << boxes.seen[0].second.toStdString();
    EXPECT_EQ(fixture::readFile((data + "/a.ch").toStdString()), "a.ch");
    EXPECT_EQ(fixture::readFile((data + "/b c.ch").toStdString()), "b c.ch");
    EXPECT_FALSE(QFile::exists(data + "/.hidden"));
    // The folders in which a command started by the copy would most likely have left its files.
    for (const QString &where : {QDir::currentPath(), home, old})
        EXPECT_FALSE(QFile::exists(where + "/x") || QFile::exists(where + "/y"))
            << "a command ran in " << where.toStdString();
    KConfig stored(configFile(), KConfig::SimpleConfig);
    EXPECT_TRUE(
        KConfigGroup(&stored, "CONFIG__path_to_somewhere").readEntry("newStyleDataDir", false));

    rcfile second;
    second.readConfig();
    // Gives the timer a chance to fire before the boxes are counted again.
    QApplication::processEvents();
    EXPECT_EQ(boxes.seen.size(), 1u);
}

} // namespace
