/*
 * Loads the settings from the KConfig file into the members and stores them back, group by group.
 * The current value of a member serves as the default when its key is absent, so a fresh object
 * keeps the defaults of telvanSettings. readConfig also copies old channel files once, guarded by
 * a flag in the file. The constructor prepares the data folder without reading anything, and the
 * destructor writes, so readConfig has to run in between or the defaults replace what was stored.
 */
#include "rcfile.h"

#include <KConfigGroup>
#include <KMessageBox>
#include <KSharedConfig>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace
{

// openConfig hands out a shared object per file name, so reading and writing work on the same
// in-memory configuration. NoGlobals keeps the desktop-wide settings from mixing in.
KSharedConfig::Ptr configuration()
{
    return KSharedConfig::openConfig(QStringLiteral("telvanrc"), KConfig::NoGlobals);
}

// The member is both default and target: with no "hue" key in the file, hue keeps the value it had
// before the call. The type of the member decides how the text is converted, so changing that type
// changes how stored values are read.
template <typename T> void get(const KConfigGroup &g, const char *key, T &member)
{
    member = g.readEntry(key, member);
}

// Changes the configuration in memory; it reaches the disk with sync().
template <typename T> void put(KConfigGroup &g, const char *key, const T &value)
{
    g.writeEntry(key, value, KConfig::Persistent);
}

// The old folder's channel files, as its "*" names them: the entries that
// are not hidden, copied without a shell.
void copyOldChannelFiles(const QString &oldFolder, const QString &dataDir)
{
    QDir old(oldFolder);
    // Without QDir::Hidden the dot files are left out, and QDir::System lets broken links and
    // special files through, as a shell's "*" would.
    const QStringList names =
        old.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    // A missing folder also gives an empty list. Without this return cp would be started with no
    // source.
    if (names.isEmpty())
        return;
    // Ends option parsing, so that a path beginning with a dash is still taken as a file.
    QStringList arguments{QStringLiteral("--")};
    for (const QString &name : names)
        arguments << oldFolder + QLatin1Char('/') + name;
    arguments << dataDir;
    // Blocks until cp has finished. Subfolders are in the list, but cp skips them because no
    // recursive option is given.
    QProcess::execute(QStringLiteral("cp"), arguments); // the outcome does not matter
}

} // namespace

rcfile::rcfile()
{
    // the desktop's "share/apps/telvan": the user's data location of telvan
    dataDirPath = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/telvan");
    QDir().mkpath(dataDirPath);
}

rcfile::~rcfile()
{
    // Runs while the members still exist, so the values saved are those at the moment of
    // destruction.
    writeConfig();
}

int rcfile::readConfig()
{
    KSharedConfig::Ptr config = configuration();

    KConfigGroup g(config, "CONFIG__config");
    // The default is 0 here, not the member's 811, so that a missing entry can be told from a
    // stored version.
    version = g.readEntry("version", 0);
    get(g, "og_first_time", og_first_time);

    g = KConfigGroup(config, "CONFIG__general_config");
    get(g, "capture", capture);
    get(g, "color", color);
    get(g, "hue", hue);
    get(g, "contrast", contrast);
    get(g, "brightness", brightness);
    get(g, "norm", norm);
    get(g, "input", input);
    get(g, "frequency", frequency);
    get(g, "country_id", country_id);

    g = KConfigGroup(config, "CONFIG__path_to_somewhere");
    get(g, "country_name", country_name);
    get(g, "channelListName", channelListName);
    get(g, "bttvDeviceName", bttvDeviceName);
    get(g, "ircDeviceName", ircDeviceName);
    get(g, "ircDataName", ircDataName);
    // An absent flag counts as false, so the copying runs on the first start and also for a
    // configuration file from before the flag existed.
    if (!g.readEntry("newStyleDataDir", false)) {
        // The folder can come from the file; the fallback is .telvanrc in the home folder. The key
        // is read here but not written by this class.
        QString old = g.readEntry("dataDir", QDir::homePath() + QStringLiteral("/.telvanrc/"));
        // Modal: reading stops here until the user closes the box, so the application object must
        // exist before readConfig is called.
        KMessageBox::information(nullptr,
                                 QStringLiteral("Old channel files found.\nCopying them to "
                                                "share/apps/telvan.\nYou can remove them from %1 "
                                                "after.")
                                     .arg(old),
                                 QStringLiteral("Telvan"));
        copyOldChannelFiles(old, dataDirPath);
        // Stored at once instead of waiting for the destructor, so a program that ends early does
        // not ask and copy again. writeConfig does not mention this key and so leaves it as it is.
        put(g, "newStyleDataDir", true);
        config->sync();
    }

    g = KConfigGroup(config, "CONFIG__mixer");
    get(g, "use_tv_volume", use_tv_volume);
    get(g, "use_master_volume", use_master_volume);
    get(g, "unmuted", unmuted);
    get(g, "vol_left", vol_left);
    get(g, "vol_right", vol_right);
    get(g, "mixerDeviceName", mixerDeviceName);
    get(g, "mixerDevice", mixerDevice);
    get(g, "focusmute", focusmute);

    g = KConfigGroup(config, "CONFIG__snap_shot");
    get(g, "ss_fixed", ss_fixed);
    get(g, "ss_width", ss_width);
    get(g, "ss_height", ss_height);
    get(g, "ss_format", ss_format);
    get(g, "ss_quality", ss_quality);
    get(g, "ss_prefix", ss_prefix);

    g = KConfigGroup(config, "CONFIG__video_streamer");
    get(g, "vc_audioformat", vc_audioformat);
    get(g, "vc_dimension", vc_dimension);
    get(g, "vc_format", vc_format);
    get(g, "vc_audiocapture", vc_audiocapture);
    get(g, "vc_videocapture", vc_videocapture);
    get(g, "vc_keepar", vc_keepar);
    get(g, "vc_fps", vc_fps);
    get(g, "vc_channels", vc_channels);
    get(g, "vc_bits", vc_bits);
    get(g, "vc_rate", vc_rate);
    get(g, "vc_tempName", vc_tempName);
    get(g, "vc_video_clip", vc_video_clip);
    get(g, "vc_height", vc_height);
    get(g, "vc_width", vc_width);
    get(g, "vc_frames", vc_frames);
    get(g, "vc_frames_unlimited", vc_frames_unlimited);

    g = KConfigGroup(config, "CONFIG__screen");
    get(g, "fs_upper_left", fs_upper_left);
    get(g, "fs_x", fs_x);
    get(g, "fs_y", fs_y);
    get(g, "fs_switch_res", fs_switch_res);
    get(g, "fs_infooverlay", fs_infooverlay);
    get(g, "fs_res", fs_res);
    get(g, "aspect_ratio", aspect_ratio);
    get(g, "autoar", autoar);
    get(g, "fixar", fixar);

    g = KConfigGroup(config, "CONFIG__behaviour");
    get(g, "ol_restore", ol_restore);
    get(g, "ol_toolbar", ol_toolbar);
    get(g, "ol_menubar", ol_menubar);
    get(g, "ol_statusbar", ol_statusbar);
    get(g, "ol_allbar", ol_allbar);
    get(g, "ol_geometry", ol_geometry);
    get(g, "ol_channel", ol_channel);
    get(g, "ol_tooltips", ol_tooltips);
    get(g, "automouse", automouse);
    get(g, "alwaysOnTop", alwaysOnTop);
    get(g, "autosave", autosave);
    get(g, "autott", autott);
    get(g, "ScreenSaverMode", ScreenSaverMode);
    get(g, "posOfChannelBox", posOfChannelBox);
    get(g, "autoplaceChannelBox", autoplaceChannelBox);
    get(g, "ol_mix_wasvis", ol_mix_wasvis);
    get(g, "ol_ch_wasvis", ol_ch_wasvis);
    get(g, "ol_allowdocking", ol_allowdocking);
    get(g, "ol_keyTimeOut", ol_keyTimeOut);
    get(g, "ol_programnumberstyle", ol_programnumberstyle);
    // This is the version found in the file; members of later groups were filled whatever it says,
    // without any conversion between versions.
    return version;
}

// Counterpart of readConfig. A new setting needs a member, a get there and a put here under the
// same group and key; the order of the groups may differ, as the mixer and snapshot groups show.
void rcfile::writeConfig()
{
    KSharedConfig::Ptr config = configuration();

    KConfigGroup g(config, "CONFIG__config");
    // Writes the constant, not the member, so after saving the file carries 811 even when an older
    // number was read.
    put(g, "version", 811);
    put(g, "og_first_time", og_first_time);

    g = KConfigGroup(config, "CONFIG__general_config");
    put(g, "capture", capture);
    put(g, "color", color);
    put(g, "hue", hue);
    put(g, "contrast", contrast);
    put(g, "brightness", brightness);
    put(g, "norm", norm);
    put(g, "input", input);
    put(g, "frequency", frequency);
    put(g, "country_id", country_id);

    g = KConfigGroup(config, "CONFIG__path_to_somewhere");
    put(g, "country_name", country_name);
    put(g, "channelListName", channelListName);
    put(g, "bttvDeviceName", bttvDeviceName);
    put(g, "ircDeviceName", ircDeviceName);
    put(g, "ircDataName", ircDataName);

    g = KConfigGroup(config, "CONFIG__snap_shot");
    put(g, "ss_fixed", ss_fixed);
    put(g, "ss_width", ss_width);
    put(g, "ss_height", ss_height);
    put(g, "ss_format", ss_format);
    put(g, "ss_quality", ss_quality);
    put(g, "ss_prefix", ss_prefix);

    g = KConfigGroup(config, "CONFIG__mixer");
    put(g, "use_tv_volume", use_tv_volume);
    put(g, "use_master_volume", use_master_volume);
    put(g, "unmuted", unmuted);
    put(g, "vol_left", vol_left);
    put(g, "vol_right", vol_right);
    put(g, "mixerDeviceName", mixerDeviceName);
    put(g, "mixerDevice", mixerDevice);
    put(g, "focusmute", focusmute);

    g = KConfigGroup(config, "CONFIG__video_streamer");
    put(g, "vc_audioformat", vc_audioformat);
    put(g, "vc_dimension", vc_dimension);
    put(g, "vc_format", vc_format);
    put(g, "vc_audiocapture", vc_audiocapture);
    put(g, "vc_videocapture", vc_videocapture);
    put(g, "vc_keepar", vc_keepar);
    put(g, "vc_fps", vc_fps);
    put(g, "vc_channels", vc_channels);
    put(g, "vc_bits", vc_bits);
    put(g, "vc_rate", vc_rate);
    put(g, "vc_tempName", vc_tempName);
    put(g, "vc_video_clip", vc_video_clip);
    put(g, "vc_height", vc_height);
    put(g, "vc_width", vc_width);
    put(g, "vc_frames", vc_frames);
    put(g, "vc_frames_unlimited", vc_frames_unlimited);

    g = KConfigGroup(config, "CONFIG__screen");
    put(g, "fs_upper_left", fs_upper_left);
    put(g, "fs_x", fs_x);
    put(g, "fs_y", fs_y);
    put(g, "fs_switch_res", fs_switch_res);
    put(g, "fs_infooverlay", fs_infooverlay);
    put(g, "fs_res", fs_res);
    put(g, "aspect_ratio", aspect_ratio);
    put(g, "autoar", autoar);
    put(g, "fixar", fixar);

    g = KConfigGroup(config, "CONFIG__behaviour");
    put(g, "ol_restore", ol_restore);
    put(g, "ol_toolbar", ol_toolbar);
    put(g, "ol_menubar", ol_menubar);
    put(g, "ol_statusbar", ol_statusbar);
    put(g, "ol_allbar", ol_allbar);
    put(g, "ol_geometry", ol_geometry);
    put(g, "ol_channel", ol_channel);
    put(g, "ol_tooltips", ol_tooltips);
    put(g, "automouse", automouse);
    put(g, "alwaysOnTop", alwaysOnTop);
    put(g, "autosave", autosave);
    put(g, "autott", autott);
    put(g, "ScreenSaverMode", ScreenSaverMode);
    put(g, "posOfChannelBox", posOfChannelBox);
    put(g, "autoplaceChannelBox", autoplaceChannelBox);
    put(g, "ol_mix_wasvis", ol_mix_wasvis);
    put(g, "ol_ch_wasvis", ol_ch_wasvis);
    put(g, "ol_allowdocking", ol_allowdocking);
    put(g, "ol_keyTimeOut", ol_keyTimeOut);
    put(g, "ol_programnumberstyle", ol_programnumberstyle);

    // Brings the collected changes to disk in one go; until here they exist in memory only.
    config->sync();
}
