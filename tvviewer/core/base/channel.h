// A channel of the user's list (a named tuner setting with its picture
// values) and the ordered channel list with its channel file ("*.ch", the
// desktop's configuration-file format, a group "channel N" per channel).
// Old line-based programs files are read, never written.  GUI thread.
#pragma once

#include <QList>
#include <QString>
#include <memory>

class KConfig;
class QTextStream;

class channel
{
  public:
    channel() = default;
    channel(int frequency, const char *name, int color, int brightness, int hue, int contrast,
            int norm, int input, int country, const char *channelId);
    channel(const channel &other);
    channel &operator=(const channel &other);
    ~channel();

    // Fills this record from the next record of an old programs file of that
    // version; false when the record cannot be read (the stream moves on).
    bool readFromProgramsFile(QTextStream &in, int version);

    // Replaces a name (Latin-1, at most kMaxText characters kept).
    void setName(const char *text);
    void setChannelId(const char *text);

    int number = 0; // position in the list, set by its users; not stored
    int frequency = 0;
    int color = 0;
    int brightness = 0;
    int hue = 0;
    int contrast = 0;
    int norm = 0;
    int input = 0;
    int country = -1;
    char *name = nullptr;      // owned
    char *channelId = nullptr; // owned

    static constexpr int kMaxText = 254;
};

// The version of an old programs file from its first line, or -1 when the
// line is no such header (the file is then a channel file).
int programsFileVersion(const QString &firstLine);

// An ordered list of channels with an optional backing channel file.  It
// owns its records when auto-delete is on.  Like the list of the desktop
// it came from, it has a current entry: first(), next(), prev(), last()
// and at() move it; stepping past either end leaves none.
class ChannelList
{
  public:
    ChannelList();
    ChannelList(const QString &file, bool noFile);
    ~ChannelList();
    ChannelList(const ChannelList &) = delete;
    ChannelList &operator=(const ChannelList &) = delete;

    void setAutoDelete(bool on) { autoDelete_ = on; }
    bool autoDelete() const { return autoDelete_; }

    int count() const { return int(items_.size()); }
    bool isEmpty() const { return items_.isEmpty(); }
    void append(channel *c) { items_.append(c); }
    void insert(int index, channel *c);
    // Takes the entry out (deleting it when auto-delete is on).
    bool remove(int index);
    bool remove(channel *c);
    void clear();
    int find(const channel *c) const; // its index, -1 when absent

    channel *at(int index); // makes it current; null outside the list
    channel *first();
    channel *last();
    channel *next();
    channel *prev();
    channel *current() const;
    int at() const { return current_; }

    void load();
    bool saveAs(const QString &file);
    void clearConfig();
    channel *readChannel();
    void writeChannel(const QString &group, channel *c);

    // Reads an old programs file into the list and writes it back under the
    // same name as a channel file; false when the file cannot be read.
    bool loadProgramsFile(const QString &file);

  private:
    void openFile(const QString &file);

    QList<channel *> items_;
    std::unique_ptr<KConfig> config_;
    QString group_; // of readChannel
    bool autoDelete_ = false;
    int current_ = -1;
};
