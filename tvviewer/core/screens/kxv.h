// The X server's video extension for the XVideo screen: the video adaptors
// and ports of a window's screen, one KXvDevice per usable port with its
// encodings, attributes and image formats, live video into a widget, and
// port attributes by name.  Everything goes through the X-extension seam
// (merovia/xext.h), so the emulated machine can answer.  GUI thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

struct KXvDeviceAttribute {
    QString name;
    int min = 0, max = 0;
    int flags = 0; // 1 gettable, 2 settable
};

class KXvDevice
{
  public:
    KXvDevice(unsigned type, unsigned long port, const QString &name, int index);
    ~KXvDevice();
    KXvDevice(const KXvDevice &) = delete;
    KXvDevice &operator=(const KXvDevice &) = delete;

    bool init();
    bool startVideo(QWidget *widget, int width, int height);
    bool stopVideo();
    bool isVideoSource() const;
    bool getAttributeRange(const QString &name, int *min, int *max) const;
    bool getAttribute(const QString &name, int *value) const;
    bool setAttribute(const QString &name, int value);
    const QString &xvName() const { return name_; }
    bool videoShown() const { return videoShown_; }

  private:
    const KXvDeviceAttribute *attribute(const QString &name) const;

    unsigned type_;
    int index_;
    unsigned long port_;
    QString name_;
    struct Encoding {
        unsigned long id, width, height;
        QString name;
    };
    QList<Encoding> encodings_;
    int chosenEncoding_ = -1;
    QList<KXvDeviceAttribute> attributes_;
    int imageFormats_ = 0;
    void *gc_ = nullptr;
    bool videoShown_ = false;
    unsigned long window_ = 0;
};

class KXv
{
  public:
    ~KXv();
    KXv(const KXv &) = delete;
    KXv &operator=(const KXv &) = delete;

    static bool haveXv();
    // A connection on the window's screen; null (with its log line) when
    // the server has no video extension.
    static KXv *connect(unsigned long window);
    const QList<KXvDevice *> &devices() const { return devices_; }

  private:
    KXv() = default;
    bool init(unsigned long window);

    unsigned version_ = 0, revision_ = 0, requestBase_ = 0, eventBase_ = 0, errorBase_ = 0;
    QList<KXvDevice *> devices_;
};
