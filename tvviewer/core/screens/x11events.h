// X events of the root window, handed to the TV screen: the application
// filters Qt's native events and posts an X11RWEvent (type 1001) for every
// event whose window is the root window of the default screen, which is
// then consumed.  GUI thread.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <cstring>

constexpr int kX11RWEventType = QEvent::User + 1; // 1001

class X11RWEvent : public QEvent
{
  public:
    // A copy of the X event (an xcb event of 32 bytes).
    X11RWEvent(int xType, std::uint32_t window, const void *event)
        : QEvent(QEvent::Type(kX11RWEventType)), xType_(xType), window_(window)
    {
        std::memcpy(event_, event, sizeof event_);
    }
    int xType() const { return xType_; }
    std::uint32_t window() const { return window_; } // the window it concerns
    const void *xEvent() const { return event_; }

  private:
    int xType_;
    std::uint32_t window_;
    unsigned char event_[32];
};

class RootWindowEventFilter : public QAbstractNativeEventFilter
{
  public:
    // The screen that receives the events; none: they are consumed only.
    void setTarget(QWidget *target) { target_ = target; }
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

  private:
    QPointer<QWidget> target_;
};
