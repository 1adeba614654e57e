/*
 * Checks for Qt's connection on every call; the fallback's result, null included, is kept from its
 * first use.
 */
#include <QGuiApplication>
#include <QX11Info>

#include "x11display.h"
#include <X11/Xlib.h>

Display *telvanDisplay()
{
    if (qGuiApp && QX11Info::isPlatformX11())
        return QX11Info::display();
    static Display *own = XOpenDisplay(nullptr);
    return own;
}
