// The viewer's application object: creates the configuration and the main
// window, wires them, forwards the root window's X events to the TV screen
// and shuts everything down once, in order, at the end.  The program
// browser and the mixer windows come with the viewer's
// dialogs; until then the application makes none of them.  GUI thread.
#pragma once

#include "telvanmainwidget.h"
#include "x11events.h"

#include <QApplication>

class rcfile;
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
    telvanStreamWidget *clipWindow_ = nullptr;
    RootWindowEventFilter rootWindowFilter_;
    bool shutDownDone_ = true;
};
