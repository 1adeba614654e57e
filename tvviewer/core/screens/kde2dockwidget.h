// The viewer's icon in the desktop's tray (a status notifier item), with a
// menu that opens the channel box or switches to full screen; activating it
// shows or hides the main window.  GUI thread.
#pragma once

#include <KStatusNotifierItem>

class QWidget;

class KDE2DockWidget : public KStatusNotifierItem
{
    Q_OBJECT
  public:
    KDE2DockWidget(QWidget *master, const char *name);
    bool isDocked() const { return docked; }

  public Q_SLOTS:
    void hide();
    void show();

  private Q_SLOTS:
    void toggle_window_state();
    void fullScreen();
    void channels();

  public Q_SLOTS:
    void dock();
    void undock();

  private Q_SLOTS:
    void emit_quit();

  Q_SIGNALS:
    void quit_clicked();
    void toggleDockMasterStateSIGNAL(bool);
    void fullScreenRequest();
    void channelsRequest();

  private:
    QWidget *master_;
    bool docked = false;
};
