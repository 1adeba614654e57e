// The viewer's application object: creates the configuration and the main
// window, wires them, forwards the root window's X events to the TV screen
// and shuts everything down once, in order, at the end.  It makes the clip
// recorder, the program browser and one mixer window per usable mixer
// device.  GUI thread.
#pragma once

#include "telvanmainwidget.h"
#include "x11events.h"

#include <QApplication>
#include <QList>

class rcfile;
class telMixer;
class telvanChannelWidget;
class telvanStreamWidget;

class TVApplication : public QApplication
{
    Q_OBJECT
  public:
    TVApplication(int &argc, char **argv);
    ~TVApplication() override;

    // Builds the configuration and the windows and starts the TV (the
    // command line must be parsed first, which needs the application).
    void setUp(const TelvanCommandLine &commandLine);
    telvanMainWidget *mainWindow() const { return mainWindow_; }
    const QList<telMixer *> &mixerWindows() const { return mixers_; }
    telvanChannelWidget *programBrowser() const { return browser_; }
    telvanStreamWidget *clipWindow() const { return clipWindow_; }

  public Q_SLOTS:
    void showMixerSLOT(int window);

  protected Q_SLOTS:
    void shutDownSLOT();
    void saveYourselfSLOT();
    void sessionManagerSLOT() {}

  private:
    void shutDownWindows();

    rcfile *config_ = nullptr;
    telvanMainWidget *mainWindow_ = nullptr;
    QList<telMixer *> mixers_;
    telvanChannelWidget *browser_ = nullptr;
    telvanStreamWidget *clipWindow_ = nullptr;
    RootWindowEventFilter rootWindowFilter_;
    bool shutDownDone_ = true;
};
