// Stand-in: the main window's channel-file and editing slots exist in their
// places and do nothing until that part of the window is built.  What the
// rest of the window relies on is here already: the channel file is loaded
// (the default channel when it is missing or empty), and a channel applied
// from the setup dialog marks the settings changed.
#include "telvanmainwidget.h"

#include "channel.h"
#include "messages.h"
#include "rcfile.h"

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

void telvanMainWidget::applyTabSLOT()
{
    settingsChanged_ = true;
}

void telvanMainWidget::addChannelSLOT() {}
void telvanMainWidget::editChannelSLOT() {}
void telvanMainWidget::deleteChannelSLOT() {}
void telvanMainWidget::copyChannelSLOT() {}
void telvanMainWidget::pasteChannelSLOT() {}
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
