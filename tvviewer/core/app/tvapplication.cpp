#include "tvapplication.h"

#include "clipstreamer.h"
#include "rcfile.h"
#include "telvanscreenwidget.h"

#include <QSessionManager>

TVApplication::TVApplication(int &argc, char **argv) : QApplication(argc, argv) {}

TVApplication::~TVApplication()
{
    shutDownWindows();
}

void TVApplication::setUp(const TelvanCommandLine &commandLine)
{
    // 1.
    config_ = new rcfile;
    config_->readConfig();
    // 2.-4. (no program browser or mixer windows yet)
    mainWindow_ = new telvanMainWidget(config_, commandLine);
    // the clip recorder, hidden until the main window asks for it
    clipWindow_ = new telvanStreamWidget(config_, nullptr, "telvanStreamWidget");
    // 5.
    rootWindowFilter_.setTarget(mainWindow_->screen());
    installNativeEventFilter(&rootWindowFilter_);
    // 6.
    connect(mainWindow_, &telvanMainWidget::toggleVClipSIGNAL, clipWindow_,
            &telvanStreamWidget::toggleVClipSLOT);
    connect(this, &QCoreApplication::aboutToQuit, this, &TVApplication::shutDownSLOT);
    connect(this, &QGuiApplication::saveStateRequest, this, &TVApplication::saveYourselfSLOT);
    connect(this, &QGuiApplication::commitDataRequest, this, &TVApplication::sessionManagerSLOT);
    // 10. and 13.
    mainWindow_->show();
    mainWindow_->startTV();
    // 14.
    shutDownDone_ = false;
}

// There are no mixer windows yet: every number is outside.
void TVApplication::showMixerSLOT(int) {}

void TVApplication::shutDownSLOT()
{
    shutDownWindows();
}

void TVApplication::saveYourselfSLOT()
{
    if (config_)
        config_->writeConfig();
}

void TVApplication::shutDownWindows()
{
    if (shutDownDone_)
        return;
    shutDownDone_ = true;
    rootWindowFilter_.setTarget(nullptr);
    delete clipWindow_;
    clipWindow_ = nullptr;
    delete mainWindow_;
    mainWindow_ = nullptr;
    delete config_; // writes the whole configuration
    config_ = nullptr;
}
