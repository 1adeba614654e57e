/*
 * Picks the events that X reports on the root window out of the application's native events and
 * queues a copy of each for the target widget. A helper reads the two window fields from whichever
 * event struct applies; the filter compares the first with the root window and passes the second
 * on. Delivery goes through Qt's event queue, so the receiver runs after the filter has returned.
 */
#include "x11events.h"

#include <QCoreApplication>
#include <QX11Info>
#include <xcb/xcb.h>

namespace
{

// The event window and the window the event concerns, for the structure
// events of a root window (others: none).
bool windows(const xcb_generic_event_t *e, std::uint32_t *eventWindow, std::uint32_t *window)
{
    // The top bit marks events another client sent with SendEvent; masking it lets them match the
    // same cases.
    switch (e->response_type & 0x7f) {
    case XCB_MAP_NOTIFY: {
        auto *m = reinterpret_cast<const xcb_map_notify_event_t *>(e);
        *eventWindow = m->event;
        *window = m->window;
        return true;
    }
    case XCB_UNMAP_NOTIFY: {
        auto *u = reinterpret_cast<const xcb_unmap_notify_event_t *>(e);
        *eventWindow = u->event;
        *window = u->window;
        return true;
    }
    case XCB_CONFIGURE_NOTIFY: {
        auto *c = reinterpret_cast<const xcb_configure_notify_event_t *>(e);
        *eventWindow = c->event;
        *window = c->window;
        return true;
    }
    case XCB_VISIBILITY_NOTIFY: {
        auto *v = reinterpret_cast<const xcb_visibility_notify_event_t *>(e);
        *eventWindow = *window = v->window;
        return true;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
        // xcb declares the focus-out struct as a typedef of the focus-in one, so one cast fits
        // both cases.
        auto *f = reinterpret_cast<const xcb_focus_in_event_t *>(e);
        *eventWindow = *window = f->event;
        return true;
    }
    case XCB_CREATE_NOTIFY: {
        // A creation is reported to the parent, so a new top-level window passes the filter with
        // the root as its event window.
        auto *c = reinterpret_cast<const xcb_create_notify_event_t *>(e);
        *eventWindow = c->parent;
        *window = c->window;
        return true;
    }
    case XCB_DESTROY_NOTIFY: {
        auto *d = reinterpret_cast<const xcb_destroy_notify_event_t *>(e);
        *eventWindow = d->event;
        *window = d->window;
        return true;
    }
    case XCB_REPARENT_NOTIFY: {
        auto *r = reinterpret_cast<const xcb_reparent_notify_event_t *>(e);
        *eventWindow = r->event;
        *window = r->window;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool RootWindowEventFilter::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t" || !QX11Info::isPlatformX11())
        return false;
    auto *e = static_cast<xcb_generic_event_t *>(message);
    std::uint32_t eventWindow, window;
    if (!windows(e, &eventWindow, &window) || eventWindow != QX11Info::appRootWindow())
        return false;
    // The X message lasts only for this call, hence the event that copies it; postEvent takes
    // ownership of that event. target_ turns null when the widget is destroyed.
    if (target_)
        QCoreApplication::postEvent(target_, new X11RWEvent(e->response_type & 0x7f, window, e));
    return true;
}
