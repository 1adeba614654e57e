// The viewer's configuration: one public member per key of the
// configuration file "telvanrc" (KConfig, the user's configuration folder).
// telvanSettings is the plain record of the values with their defaults; the
// option pages edit working copies of it, which write nothing.  rcfile adds
// reading and writing the file and the per-user data folder of the channel
// files.  The application creates one rcfile and reads it at once; every
// rcfile writes the whole configuration when it is destroyed.  GUI thread.
#pragma once

#include <QRect>
#include <QString>

struct telvanSettings {
    // CONFIG__config
    int version = 811;
    int og_first_time = 1;
    // CONFIG__general_config: the picture when no channel is set up
    int capture = 1;
    int color = 254;
    int hue = 0;
    int contrast = 216;
    int brightness = 0;
    int norm = 0;
    int input = 0;
    int frequency = 772;
    int country_id = 0;
    // CONFIG__path_to_somewhere
    QString country_name = QStringLiteral("atlantis");
    QString channelListName = QStringLiteral("default.ch");
    QString bttvDeviceName = QStringLiteral("/dev/video0");
    QString ircDeviceName = QStringLiteral("unused");
    QString ircDataName = QStringLiteral("unused");
    // CONFIG__mixer
    int use_tv_volume = 0;
    int use_master_volume = 0;
    int unmuted = 1;
    int vol_left = 20;
    int vol_right = 20;
    QString mixerDeviceName = QStringLiteral("/dev/mixer");
    int mixerDevice = 255;
    int focusmute = 0;
    // CONFIG__snap_shot
    int ss_fixed = 0;
    int ss_width = 160;
    int ss_height = 120;
    int ss_format = 0;
    int ss_quality = 75;
    QString ss_prefix = QStringLiteral("./");
    // CONFIG__video_streamer
    int vc_audioformat = 0;
    int vc_dimension = 0;
    int vc_format = 6;
    bool vc_audiocapture = true;
    bool vc_videocapture = true;
    bool vc_keepar = true;
    int vc_fps = 10;
    int vc_channels = 1;
    int vc_bits = 8;
    int vc_rate = 11025;
    QString vc_tempName = QStringLiteral("./");
    int vc_video_clip = 0;
    int vc_height = 120;
    int vc_width = 160;
    int vc_frames = 3600;
    int vc_frames_unlimited = 1;
    // CONFIG__screen
    int fs_upper_left = 0;
    int fs_x = 0;
    int fs_y = 0;
    int fs_switch_res = 0;
    int fs_infooverlay = 1;
    int fs_res = 0;
    int aspect_ratio = 2;
    int autoar = 0;
    int fixar = 0;
    // CONFIG__behaviour
    int ol_restore = 0;
    int ol_toolbar = 1;
    int ol_menubar = 1;
    int ol_statusbar = 1;
    int ol_allbar = 1;
    QRect ol_geometry; // the null rectangle
    int ol_channel = 0;
    int ol_tooltips = 1;
    int automouse = 0;
    int alwaysOnTop = 0;
    int autosave = 1;
    int autott = 1;
    QString ScreenSaverMode = QStringLiteral("WindowVisible");
    int posOfChannelBox = 3;
    int autoplaceChannelBox = 0;
    int ol_mix_wasvis = 0;
    int ol_ch_wasvis = 0;
    int ol_allowdocking = 1; // docking allowed unless the user says no
    int ol_keyTimeOut = 1000;
    int ol_programnumberstyle = 0;
};

class rcfile : public telvanSettings
{
  public:
    rcfile();
    ~rcfile();
    rcfile(const rcfile &) = delete;
    rcfile &operator=(const rcfile &) = delete;

    // Reads every group (moving old channel files over on the first start);
    // returns the stored version, 0 when there is none.
    int readConfig();
    void writeConfig();

    // The per-user folder of the channel files (created when missing).
    QString dataDirPath;
    // The mixer window that carries the TV sound; never stored.
    int mixerIndex = 0;
};
