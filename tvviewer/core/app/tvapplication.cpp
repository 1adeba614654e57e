/*
 * Everything is built around one configuration object: setUp() creates it first, hands it to the
 * windows, connects them by signals, shows those that were visible last time and starts the TV.
 * shutDownWindows() takes this apart again and is reached both from aboutToQuit and from the
 * destructor, with shutDownDone_ letting a single call through. Visibility passes from one run to
 * the next by two routes: the browser's in a field of config_, the mixers' in groups of telvanrc.
 */
#include "tvapplication.h"

#include "channel.h"
#include "clipstreamer.h"
#include "mixer.h"
#include "programbrowser.h"
#include "rcfile.h"
#include "telmixer.h"
#include "telvanscreenwidget.h"

#include <KConfigGroup>
#include <KSharedConfig>
#include <KXMLGUIFactory>
#include <QMenu>
#include <QSessionManager>

namespace
{

// The number is the window's position in mixers_, so the first mixer uses "CONFIG__mixer-0".
// setUp() reads and shutDownWindows() writes through this helper, which keeps the two group names
// equal.
KConfigGroup mixerGroup(int window)
{
    return KConfigGroup(KSharedConfig::openConfig(QStringLiteral("telvanrc"), KConfig::NoGlobals),
                        QStringLiteral("CONFIG__mixer-%1").arg(window));
}

} // namespace

TVApplication::TVApplication(int &argc, char **argv) : QApplication(argc, argv) {}

TVApplication::~TVApplication()
{
    // Widgets have to be gone before the QApplication base is destroyed. This covers a run whose
    // event loop never started; after a normal quit the call returns at once.
    shutDownWindows();
}

void TVApplication::setUp(const TelvanCommandLine &commandLine)
{
    // 1.
    config_ = new rcfile;
    config_->readConfig();
    // 2.
    mainWindow_ = new telvanMainWidget(config_, commandLine);
    // 3. the clip recorder, hidden until the main window asks for it, and
    // the program browser
    clipWindow_ = new telvanStreamWidget(config_, nullptr, "telvanStreamWidget");
    browser_ = new telvanChannelWidget(config_);
    // 4.
    for (int i = 0; i < mixer::scanDevices(); i++) {
        auto *window = new telMixer(config_);
        connect(window, &telMixer::popDown, mainWindow_, &telvanMainWidget::mixerDown);
        mixers_.append(window);
    }
    // 5.
    rootWindowFilter_.setTarget(mainWindow_->screen());
    installNativeEventFilter(&rootWindowFilter_);
    // 6.
    connect(mainWindow_, &telvanMainWidget::toggleVClipSIGNAL, clipWindow_,
            &telvanStreamWidget::toggleVClipSLOT);
    // aboutToQuit comes when the event loop ends, while this object is still whole, so the windows
    // normally go then and not in the destructor.
    connect(this, &QCoreApplication::aboutToQuit, this, &TVApplication::shutDownSLOT);
    connect(this, &QGuiApplication::saveStateRequest, this, &TVApplication::saveYourselfSLOT);
    connect(this, &QGuiApplication::commitDataRequest, this, &TVApplication::sessionManagerSLOT);
    connect(mainWindow_, &telvanMainWidget::channelChangedSIGNAL, browser_,
            &telvanChannelWidget::activeChannelChangedSLOT);
    connect(mainWindow_, &telvanMainWidget::newChannelListSIGNAL, browser_,
            &telvanChannelWidget::newChannelListSLOT);
    connect(mainWindow_, &telvanMainWidget::toggleChannelBoxSIGNAL, browser_,
            &telvanChannelWidget::toggleVisibilitySLOT);
    connect(browser_, &telvanChannelWidget::popDown, mainWindow_,
            &telvanMainWidget::channelBoxDownSLOT);
    // 7.
    if (config_->mixerIndex >= 0 && config_->mixerIndex < mixers_.size()) {
        // Only the configured mixer exchanges volume and mute with the main window, in both
        // directions. With two mixer windows, indexes 0 and 1 pass the test; -1 or 2 leaves all
        // connections of this block out.
        telMixer *window = mixers_.at(config_->mixerIndex);
        connect(window, &telMixer::volChanged, mainWindow_, &telvanMainWidget::volumeSLOT);
        connect(window, &telMixer::volMuteChanged, mainWindow_,
                &telvanMainWidget::volMuteChangedExtSLOT);
        connect(mainWindow_, &telvanMainWidget::volumeChangedSIGNAL, window, &telMixer::extVolSet);
        connect(mainWindow_, &telvanMainWidget::volMuteChangedSIGNAL, window,
                &telMixer::extVolMute);
        // Goes through the application, not to the chosen mixer, because the signal's number may
        // select any of the windows.
        connect(mainWindow_, &telvanMainWidget::toggleMixerBoxSIGNAL, this,
                &TVApplication::showMixerSLOT);
        connect(mainWindow_->screen(), &telvanScreenWidget::requestMixerMute, window,
                &telMixer::extMuteRequest);
    }
    // 8.
    connect(browser_, &telvanChannelWidget::channelSelectedSIGNAL, mainWindow_,
            &telvanMainWidget::channelChangedSLOT);
    connect(browser_, &telvanChannelWidget::addChannelSIGNAL, mainWindow_,
            &telvanMainWidget::addChannelSLOT);
    connect(browser_, &telvanChannelWidget::editChannelSIGNAL, mainWindow_,
            &telvanMainWidget::editChannelSLOT);
    connect(browser_, &telvanChannelWidget::deleteChannelSIGNAL, mainWindow_,
            &telvanMainWidget::deleteChannelSLOT);
    connect(browser_, &telvanChannelWidget::copyChannelSIGNAL, mainWindow_,
            &telvanMainWidget::copyChannelSLOT);
    connect(browser_, &telvanChannelWidget::pasteChannelSIGNAL, mainWindow_,
            &telvanMainWidget::pasteChannelSLOT);
    // 9.
    if (mainWindow_->factory())
        browser_->setProgramMenu(qobject_cast<QMenu *>(
            mainWindow_->factory()->container(QStringLiteral("prog"), mainWindow_)));
    // 10.
    mainWindow_->show();
    // 11.
    for (int i = 0; i < mixers_.size(); i++)
        if (mixerGroup(i).readEntry("was_visible", 0) != 0 && mixers_.at(i)->available())
            mixers_.at(i)->show();
    // 12.
    if (config_->ol_ch_wasvis)
        browser_->show();
    // 13.
    mainWindow_->startTV();
    // 14.
    shutDownDone_ = false;
}

void TVApplication::showMixerSLOT(int window)
{
    // A number outside the list is ignored, which also covers a system without mixers.
    if (window >= 0 && window < mixers_.size())
        mixers_.at(window)->showMixer();
}

void TVApplication::shutDownSLOT()
{
    shutDownWindows();
}

void TVApplication::saveYourselfSLOT()
{
    // config_ is null before setUp() and after the shutdown.
    if (config_)
        config_->writeConfig();
}

void TVApplication::shutDownWindows()
{
    // The flag starts true and turns false at the end of setUp(), so without a completed setUp()
    // there is nothing to take down.
    if (shutDownDone_)
        return;
    shutDownDone_ = true;
    // The filter points at the screen inside the main window, so it must let go before that window
    // is deleted.
    rootWindowFilter_.setTarget(nullptr);
    delete clipWindow_;
    clipWindow_ = nullptr;
    if (browser_) {
        // Has to be read while the browser exists and stored before config_ is deleted, since that
        // delete writes it out.
        config_->ol_ch_wasvis = browser_->isVisible() ? 1 : 0;
        delete browser_;
        browser_ = nullptr;
    }
    delete mainWindow_;
    mainWindow_ = nullptr;
    for (int i = 0; i < mixers_.size(); i++) {
        mixerGroup(i).writeEntry("was_visible", mixers_.at(i)->isVisible() ? 1 : 0);
        delete mixers_.at(i);
    }
    mixers_.clear();
    // Last, because the windows deleted above were all constructed with this pointer.
    delete config_; // writes the whole configuration
    config_ = nullptr;
}
