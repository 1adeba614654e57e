/*
 * Finds the X video adaptors of a window's screen and drives one port on each. KXv::connect
 * queries the extension, builds a KXvDevice for every adaptor and keeps those whose init can read
 * their encodings. Live video then runs between startVideo and stopVideo, which share the port,
 * the graphics context and the window of the last start. Attribute calls look the name up in the
 * list that init filled, so they fail before init has run. KXv owns its devices, and deleting it
 * stops their video.
 */
#include "kxv.h"

#include <QWidget>
#include <QX11Info>

#include "merovia/xext.h" // Xlib after Qt

namespace
{

// Null when Qt does not run on X11; the xext calls here are handed that null unchanged.
Display *display()
{
    return QX11Info::isPlatformX11() ? QX11Info::display() : nullptr;
}

} // namespace

bool KXv::haveXv()
{
    unsigned v, r, rb, eb, erb;
    return xext::xvQueryExtension(display(), &v, &r, &rb, &eb, &erb);
}

KXv *KXv::connect(unsigned long window)
{
    auto *xv = new KXv;
    if (xv->init(window)) {
        qDebug("KXv: Xv init completed.");
        return xv;
    }
    qDebug("KXv: Xv init failed.");
    delete xv;
    return nullptr;
}

// Fails only when the extension query fails. If the adaptor query fails, the list is emptied and
// the connection succeeds with no devices.
bool KXv::init(unsigned long window)
{
    if (!xext::xvQueryExtension(display(), &version_, &revision_, &requestBase_, &eventBase_,
                                &errorBase_))
        return false;
    std::vector<xext::XvAdaptor> adaptors;
    if (!xext::xvQueryAdaptors(display(), window, &adaptors)) {
        qDebug("KXv: XvQueryAdaptors failed.");
        adaptors.clear();
    }
    for (int i = 0; i < int(adaptors.size()); i++) {
        const xext::XvAdaptor &a = adaptors[std::size_t(i)];
        // Only the adaptor's base port is used, so an adaptor with several ports still gives one
        // device.
        auto *device = new KXvDevice(a.type, a.basePort, QString::fromStdString(a.name), i);
        const bool input = a.type & xext::kXvInput;
        if (input && (a.type & xext::kXvVideo))
            qDebug("KXv: Xv VideoMask port %lu was found.  Device is: %s.", a.basePort,
                   a.name.c_str());
        if (input && (a.type & xext::kXvImage))
            qDebug("KXv: Xv ImageMask port %lu was found.  Device is: %s.", a.basePort,
                   a.name.c_str());
        if (device->init())
            devices_.append(device);
        else
            delete device;
    }
    return true;
}

KXv::~KXv()
{
    qDebug("KXv: Close Xv connection.");
    qDeleteAll(devices_);
}

KXvDevice::KXvDevice(unsigned type, unsigned long port, const QString &name, int index)
    : type_(type), index_(index), port_(port), name_(name)
{
}

KXvDevice::~KXvDevice()
{
    stopVideo();
}

// Only the encoding query decides success; a port with no attributes or image formats is still
// kept.
bool KXvDevice::init()
{
    std::vector<xext::XvEncoding> encodings;
    if (!xext::xvQueryEncodings(display(), port_, &encodings)) {
        qDebug("KXv: Xv QueryEncodings failed.  Dropping Xv support for this device.");
        return false;
    }
    for (const auto &e : encodings)
        encodings_.append({e.id, e.width, e.height, QString::fromStdString(e.name)});
    qDebug("Attributes for port %lu", port_);
    for (const auto &a : xext::xvQueryPortAttributes(display(), port_)) {
        qDebug("   -> %s%s%s Range: %d -> %d", a.name.c_str(), (a.flags & 1) ? " get" : "",
               (a.flags & 2) ? " set" : "", a.minimum, a.maximum);
        attributes_.append({QString::fromStdString(a.name), a.minimum, a.maximum, a.flags});
    }
    qDebug("Image formats for port %lu", port_);
    std::vector<xext::XvImageFormat> formats = xext::xvListImageFormats(display(), port_);
    imageFormats_ = int(formats.size());
    for (const auto &f : formats)
        qDebug("   0x%x (%c%c%c%c) %s", unsigned(f.id), f.guid[0], f.guid[1], f.guid[2], f.guid[3],
               f.planar ? "Planar" : "Packed");
    return true;
}

bool KXvDevice::isVideoSource() const
{
    return (type_ & xext::kXvInput) || (type_ & xext::kXvVideo);
}

bool KXvDevice::startVideo(QWidget *widget, int width, int height)
{
    if (!widget || !(type_ & xext::kXvInput) || !(type_ & xext::kXvVideo) || port_ == 0)
        return false;
    if (videoShown_)
        stopVideo();
    // The source rectangle is in the encoding's pixels: a chosen encoding of 720x576 is scaled to
    // fit a 400x300 widget. Without a valid choice it equals the size asked for, 400x300 here.
    unsigned long sw = unsigned(width), sh = unsigned(height);
    if (chosenEncoding_ >= 0 && chosenEncoding_ < encodings_.size()) {
        sw = encodings_[chosenEncoding_].width;
        sh = encodings_[chosenEncoding_].height;
    }
    Display *d = display();
    Window window = widget->winId();
    if (!gc_ && d)
        gc_ = XCreateGC(d, window, 0, nullptr);
    if (!xext::xvPutVideo(d, port_, window, static_cast<GC>(gc_), 0, 0, unsigned(sw), unsigned(sh),
                          0, 0, unsigned(width), unsigned(height)))
        return false;
    videoShown_ = true;
    // Kept because stopVideo gets no widget and must name the window the video was put in.
    window_ = window;
    return true;
}

bool KXvDevice::stopVideo()
{
    // Nothing running counts as success, so a second stop, or the destructor's, does no harm.
    if (!videoShown_)
        return true;
    if (port_ == 0)
        return false;
    xext::xvStopVideo(display(), port_, window_);
    if (gc_ && display())
        XFreeGC(display(), static_cast<GC>(gc_));
    // The next start then makes a new context on its own window.
    gc_ = nullptr;
    videoShown_ = false;
    return true;
}

// The pointer leads into attributes_ and holds until that list changes; null means the port has no
// such attribute.
const KXvDeviceAttribute *KXvDevice::attribute(const QString &name) const
{
    for (const KXvDeviceAttribute &a : attributes_)
        if (a.name == name)
            return &a;
    return nullptr;
}

bool KXvDevice::getAttributeRange(const QString &name, int *min, int *max) const
{
    const KXvDeviceAttribute *a = attribute(name);
    if (!a)
        return false;
    // Either pointer may be null when the caller wants just one bound.
    if (min)
        *min = a->min;
    if (max)
        *max = a->max;
    return true;
}

bool KXvDevice::getAttribute(const QString &name, int *value) const
{
    if (!attribute(name))
        return false;
    return xext::xvGetPortAttribute(display(), port_, name.toLatin1().constData(), value);
}

bool KXvDevice::setAttribute(const QString &name, int value)
{
    if (!attribute(name))
        return false;
    return xext::xvSetPortAttribute(display(), port_, name.toLatin1().constData(), value);
}
