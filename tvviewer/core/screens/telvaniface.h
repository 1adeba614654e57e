// The viewer's remote interface on the session bus: D-Bus interface
// "org.kde.telvan.TelvanIface" at object path "/TelvanIface" with seven
// methods, which call the operations of a TelvanIface (the main window).
// An unknown method gets D-Bus's unknown-method error; introspection lists
// the methods in this order.  GUI thread.
#pragma once

#include <QDBusAbstractAdaptor>

class TelvanIface
{
  public:
    virtual ~TelvanIface() = default;
    virtual void fullScreen() = 0;
    virtual void disableFullScreen() = 0;
    virtual bool isFullScreen() = 0;
    virtual void channelUp() = 0;
    virtual void channelDown() = 0;
    virtual void channelPrevious() = 0;
    virtual void switchToChannel(int channel) = 0;
};

class TelvanIfaceAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.telvan.TelvanIface")
  public:
    TelvanIfaceAdaptor(QObject *object, TelvanIface *target);

  public Q_SLOTS:
    void fullScreen() { target_->fullScreen(); }
    void disableFullScreen() { target_->disableFullScreen(); }
    bool isFullScreen() { return target_->isFullScreen(); }
    void channelUp() { target_->channelUp(); }
    void channelDown() { target_->channelDown(); }
    void channelPrevious() { target_->channelPrevious(); }
    void switchToChannel(int channel) { target_->switchToChannel(channel); }

  private:
    TelvanIface *target_;
};

constexpr const char *kTelvanIfacePath = "/TelvanIface";

// Puts the interface of target on object and the object on the session bus
// at "/TelvanIface".
bool registerTelvanIface(QObject *object, TelvanIface *target);
