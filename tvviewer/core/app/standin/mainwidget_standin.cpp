// Stand-in: the main window's full-screen and sizing, channel-file and
// editing, and sound, snapshot and screen-saver slots exist in their places
// and do nothing until those parts of the window are built.  Two things the
// rest of the window relies on are here already: the channel file is loaded
// (the default channel when it is missing or empty), capture is switched,
// and a channel applied from the setup dialog marks the settings changed.
#include "telvanmainwidget.h"

#include "channel.h"
#include "messages.h"
#include "rcfile.h"

#include <KToggleAction>
#include <QFileInfo>

namespace msg = telvan_msg;

namespace
{

channel *defaultChannel(const rcfile &config)
{
    return new channel(config.frequency, "<no name>", config.color, config.brightness, config.hue,
                       config.contrast, config.norm, config.input, -1, "??");
}

} // namespace

void telvanMainWidget::loadChannelFile(const QString &path)
{
    QFileInfo file(path);
    if (!file.isReadable()) {
        qWarning(msg::cannot_load_channels, qPrintable(path));
        delete channels_;
        channels_ = new ChannelList(QString(), true);
        channels_->setAutoDelete(true);
    } else {
        delete channels_;
        channels_ = new ChannelList(path, false);
        channels_->setAutoDelete(true);
        channels_->load();
    }
    if (channels_->isEmpty())
        channels_->append(defaultChannel(*config_));
    int index = config_->ol_channel;
    if (index == -1 || index >= channels_->count())
        index = 0;
    channels_->at(index);
    previousChannel = index;
    Q_EMIT newChannelListSIGNAL(channels_);
    Q_EMIT channelChangedSIGNAL();
}

void telvanMainWidget::captureToggleSLOT()
{
    captureOn_ = !captureOn_;
    tvCapture_->setChecked(captureOn_);
    Q_EMIT captureToggleSIGNAL(captureOn_);
}

void telvanMainWidget::applyTabSLOT()
{
    settingsChanged_ = true;
}

void telvanMainWidget::disableScreenSaverSLOT(bool) {}
void telvanMainWidget::fullScreen() {}
void telvanMainWidget::disableFullScreen() {}
void telvanMainWidget::toggleFullScreen() {}
void telvanMainWidget::hide()
{
    KXmlGuiWindow::hide();
}
void telvanMainWidget::show()
{
    KXmlGuiWindow::show();
}
void telvanMainWidget::audioModeChangedSLOT(int) {}
void telvanMainWidget::volumeUpSLOT() {}
void telvanMainWidget::volumeDownSLOT() {}
void telvanMainWidget::volumeSLOT(int, int) {}
void telvanMainWidget::volMuteChangedExtSLOT(bool) {}
void telvanMainWidget::addChannelSLOT() {}
void telvanMainWidget::editChannelSLOT() {}
void telvanMainWidget::deleteChannelSLOT() {}
void telvanMainWidget::copyChannelSLOT() {}
void telvanMainWidget::pasteChannelSLOT() {}
void telvanMainWidget::mixerDown(int) {}
void telvanMainWidget::videoClipSLOT() {}
void telvanMainWidget::screenShotSLOT() {}
void telvanMainWidget::volMuteChangedSLOT() {}
void telvanMainWidget::mixerSLOT() {}
void telvanMainWidget::setAudioModeSLOT(bool) {}
void telvanMainWidget::adjustAspectRatioSLOT() {}
void telvanMainWidget::sizemenuSLOT(int) {}
void telvanMainWidget::fullSizeSLOT(int, int) {}
void telvanMainWidget::scanChannelsSLOT() {}
void telvanMainWidget::readyScanChannelsSLOT() {}
void telvanMainWidget::newChannelsSLOT() {}
void telvanMainWidget::saveChannelsSLOT() {}
void telvanMainWidget::saveChannelsAsSLOT() {}
void telvanMainWidget::loadChannelsSLOT() {}
void telvanMainWidget::importXAWTVChannelsSLOT() {}
void telvanMainWidget::importXTVSCREENChannelsSLOT() {}
void telvanMainWidget::defaultTabSLOT() {}
void telvanMainWidget::cancelTabSLOT() {}
void telvanMainWidget::toggleToolBarSLOT() {}
void telvanMainWidget::toggleMenuBarSLOT() {}
void telvanMainWidget::toggleStatusBarSLOT() {}
void telvanMainWidget::mousecursorToggleSLOT() {}
void telvanMainWidget::alwaysOnTopSLOT() {}
void telvanMainWidget::dockSLOT(bool) {}
void telvanMainWidget::toggleTVonlySLOT() {}
void telvanMainWidget::showInfoSLOT() {}
void telvanMainWidget::resizeEvent(QResizeEvent *event)
{
    KXmlGuiWindow::resizeEvent(event);
}
void telvanMainWidget::moveEvent(QMoveEvent *event)
{
    KXmlGuiWindow::moveEvent(event);
}
void telvanMainWidget::updateRects() {}
