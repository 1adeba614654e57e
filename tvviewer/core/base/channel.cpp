/*
 * Channel records own their two texts as heap copies, and ChannelList keeps pointers to such
 * records in order, together with a current position. Records enter the list from numbered groups
 * of a channel file, through load() and readChannel(), or from an old programs file, through
 * loadProgramsFile(), which lets each record parse itself according to the version in the first
 * line. saveAs() writes the list back as groups numbered from 1 without gaps, the numbering load()
 * depends on. The KConfig is opened by the constructor or by the first saveAs() and is kept until
 * clearConfig().
 */
#include "channel.h"

#include <KConfig>
#include <KConfigGroup>
#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <cstdio>
#include <cstring>

namespace
{

// Null stays null, and longer text is cut: 300 characters become 254 plus the terminator in an
// array of 255. The caller owns the array and must free it with delete[].
char *copyText(const char *text)
{
    if (!text)
        return nullptr;
    std::size_t n = std::min(std::strlen(text), std::size_t(channel::kMaxText));
    char *copy = new char[n + 1];
    std::memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

} // namespace

channel::channel(int frequency_, const char *name_, int color_, int brightness_, int hue_,
                 int contrast_, int norm_, int input_, int country_, const char *channelId_)
    : frequency(frequency_), color(color_), brightness(brightness_), hue(hue_), contrast(contrast_),
      norm(norm_), input(input_), country(country_), name(copyText(name_)),
      channelId(copyText(channelId_))
{
}

channel::channel(const channel &o)
    : number(o.number), frequency(o.frequency), color(o.color), brightness(o.brightness),
      hue(o.hue), contrast(o.contrast), norm(o.norm), input(o.input), country(o.country),
      name(copyText(o.name)), channelId(copyText(o.channelId))
{
}

channel &channel::operator=(const channel &o)
{
    // The fields below would survive self-assignment; this just spares the copying.
    if (this == &o)
        return *this;
    number = o.number;
    frequency = o.frequency;
    color = o.color;
    brightness = o.brightness;
    hue = o.hue;
    contrast = o.contrast;
    norm = o.norm;
    input = o.input;
    country = o.country;
    setName(o.name);
    setChannelId(o.channelId);
    return *this;
}

channel::~channel()
{
    delete[] name;
    delete[] channelId;
}

void channel::setName(const char *text)
{
    // Copied before the old text is freed, so that passing the record's own name is valid.
    char *copy = copyText(text);
    delete[] name;
    name = copy;
}

void channel::setChannelId(const char *text)
{
    char *copy = copyText(text);
    delete[] channelId;
    channelId = copy;
}

// ---- old programs files ----

int programsFileVersion(const QString &firstLine)
{
    // The number is taken from the two characters after "###" and one separator: "### 3" gives 3.
    // If they hold no number, or hold 0, the file is read as version 4.
    if (!firstLine.startsWith(QLatin1String("###")))
        return -1;
    bool ok = false;
    int version = firstLine.mid(4, 2).toInt(&ok);
    if (!ok) {
        qDebug("ERROR: Parsing channel file version number failed");
        version = 0;
    }
    return version == 0 ? 4 : version;
}

namespace
{

// Only spaces may precede the '#', so "  # note" is a comment while "Chnl: Sport #1" is data. The
// expression is compiled once, on first use.
const QRegularExpression &commentLine()
{
    static const QRegularExpression re(QStringLiteral("^[ ]*#.*$"));
    return re;
}

// The next line that is neither blank nor a comment; false at the end.
bool nextRecordLine(QTextStream &in, QString *line)
{
    while (!in.atEnd()) {
        *line = in.readLine();
        if (line->trimmed().isEmpty() || commentLine().match(*line).hasMatch())
            continue;
        return true;
    }
    return false;
}

QByteArray latin1(const QString &s)
{
    return s.toLatin1();
}

// The value after a tag found anywhere in the line (case-insensitive): the
// line less as many characters from its front as the tag has.
bool tagged(const QString &line, const char *tag, QString *value)
{
    QLatin1String t(tag);
    if (!line.contains(t, Qt::CaseInsensitive))
        return false;
    *value = line.mid(t.size());
    return true;
}

// The whole text, apart from surrounding blanks, must be a number: " 12 " gives 12, but "12x"
// fails and leaves 0 in the value.
bool decimal(const QString &text, int *value)
{
    bool ok = false;
    *value = text.trimmed().toInt(&ok, 10);
    return ok;
}

} // namespace

// Each call made before the end of the stream consumes at least one line, even when it fails, and
// loadProgramsFile() relies on this for its loop to end. Versions 3 and 4 store values as they are
// found, so a failed call can leave the record partly filled.
bool channel::readFromProgramsFile(QTextStream &in, int version)
{
    QString line;
    if (!nextRecordLine(in, &line))
        return false;
    if (!line.startsWith(QLatin1Char('*'))) {
        qDebug("Error in telvan programs file, asterisk is missing!");
        return false;
    }
    // These versions have a fixed line order: name, frequency, four picture values, then norm and
    // input. "%*s" skips the label at the start of a line. Values are collected in locals and
    // stored only when the whole record has been read, so a failure leaves the record unchanged.
    if (version >= 0 && version <= 2) {
        // The width of 254 in the scan format below must stay one less than this array, to leave
        // room for the terminator.
        char text[kMaxText + 1];
        QString l;
        if (!nextRecordLine(in, &l) || std::sscanf(latin1(l).constData(), "%*s %254s", text) != 1)
            return false;
        int f;
        if (!nextRecordLine(in, &l) || std::sscanf(latin1(l).constData(), "%*s %d", &f) != 1)
            return false;
        int c, b, h, k;
        if (!nextRecordLine(in, &l) ||
            std::sscanf(latin1(l).constData(), "%*s %d %d %d %d", &c, &b, &h, &k) != 4)
            return false;
        int n, i;
        if (!nextRecordLine(in, &l) || std::sscanf(latin1(l).constData(), "%*s %d %d", &n, &i) != 2)
            return false;
        // Version 1 has one more line, which is skipped unread; version 2 has one that must
        // contain a number, which is then dropped.
        if (version == 1 && !nextRecordLine(in, &l))
            return false;
        int ignored;
        if (version == 2 && (!nextRecordLine(in, &l) ||
                             std::sscanf(latin1(l).constData(), "%*s %d", &ignored) != 1))
            return false;
        setName(text);
        frequency = f;
        color = c;
        brightness = b;
        hue = h;
        contrast = k;
        norm = n;
        input = i;
        country = -1;
        setChannelId("??");
        return true;
    }
    if (version == 3) {
        // Lines may come in any order and unknown ones are passed over, but "Cntry: " ends the
        // record and so has to be its last line.
        while (true) {
            QString l, value;
            if (!nextRecordLine(in, &l))
                return false;
            if (tagged(l, "Chnl: ", &value)) {
                setName(latin1(value).constData());
            } else if (tagged(l, "Frq: ", &value)) {
                // One line carries two values: "Frq: 2250 ab" gives frequency 2250 and channel id
                // "ab". Without the blank between them the record is rejected.
                int blank = value.indexOf(QLatin1Char(' '));
                if (blank < 0)
                    return false;
                frequency = std::atoi(latin1(value.left(blank)).constData());
                setChannelId(latin1(value.mid(blank + 1)).constData());
            } else if (tagged(l, "CBHC: ", &value)) {
                if (std::sscanf(latin1(value).constData(), "%d %d %d %d", &color, &brightness, &hue,
                                &contrast) != 4)
                    return false;
            } else if (tagged(l, "NIS: ", &value)) {
                if (std::sscanf(latin1(value).constData(), "%d %d", &norm, &input) != 2)
                    return false;
            } else if (tagged(l, "Cntry: ", &value)) {
                country = std::atoi(latin1(value).constData());
                return true;
            }
        }
    }
    if (version == 4) {
        // the ten tags, tried in this order
        struct Tag {
            const char *tag;
            int *number;      // a decimal value
            bool isChannelId; // else the name, when no number
        };
        // The number pointers lead straight into this record. Since a tag matches anywhere in a
        // line, the order decides: with "Chnl: " first, a name that itself contains "Hue: " is
        // still read as a name.
        const Tag tags[] = {{"Chnl: ", nullptr, false},       {"Frq: ", &frequency, false},
                            {"ChId: ", nullptr, true},        {"Color: ", &color, false},
                            {"Bright: ", &brightness, false}, {"Hue: ", &hue, false},
                            {"Contr: ", &contrast, false},    {"Norm: ", &norm, false},
                            {"Input: ", &input, false},       {"Cntry: ", &country, false}};
        // The record ends after ten matched lines, whatever their order; lines without a known tag
        // are not counted.
        for (int found = 0; found < 10;) {
            QString l, value;
            if (!nextRecordLine(in, &l))
                return false;
            for (const Tag &t : tags) {
                if (!tagged(l, t.tag, &value))
                    continue;
                if (t.number) {
                    if (!decimal(value, t.number))
                        return false;
                } else if (t.isChannelId) {
                    setChannelId(latin1(value).constData());
                } else {
                    setName(latin1(value).constData());
                }
                // Counted once per line, and the break keeps a second tag in the same line from
                // being matched too.
                found++;
                break;
            }
        }
        return true;
    }
    qDebug("Error! Channel file version %d not supported by parser!", version);
    return false;
}

// ---- the list ----

ChannelList::ChannelList() = default;

// With noFile set no KConfig is opened, so load() does nothing and the first saveAs() chooses the
// file.
ChannelList::ChannelList(const QString &file, bool noFile)
{
    if (!noFile)
        openFile(file);
}

ChannelList::~ChannelList()
{
    clear();
}

void ChannelList::openFile(const QString &file)
{
    // SimpleConfig keeps global and system-wide settings out of the channel file. A relative name
    // is looked up under the generic data directory.
    config_ =
        std::make_unique<KConfig>(file, KConfig::SimpleConfig, QStandardPaths::GenericDataLocation);
}

void ChannelList::insert(int index, channel *c)
{
    // An index outside the list is clamped: -1 inserts at the front, and anything beyond the end
    // appends.
    items_.insert(qBound(0, index, count()), c);
}

bool ChannelList::remove(int index)
{
    if (index < 0 || index >= count())
        return false;
    channel *c = items_.takeAt(index);
    // With auto-delete off the record lives on and belongs to the caller, who needs to hold a
    // pointer to it already, since only a bool is returned.
    if (autoDelete_)
        delete c;
    // current_ is a position, so removing the current entry makes its successor current. Only at
    // the end does it have to step back: with three entries and current_ 2, removing index 2 gives
    // 1. Removing the sole entry gives -1.
    if (current_ >= count())
        current_ = count() - 1;
    return true;
}

bool ChannelList::remove(channel *c)
{
    // find() returns -1 for a record not in the list, which the other overload turns down.
    return remove(find(c));
}

void ChannelList::clear()
{
    if (autoDelete_)
        qDeleteAll(items_);
    items_.clear();
    current_ = -1;
}

int ChannelList::find(const channel *c) const
{
    return items_.indexOf(const_cast<channel *>(c));
}

channel *ChannelList::at(int index)
{
    // The other moving methods all pass through here, so current_ is either a valid index or -1.
    // On an empty list first() asks for 0 and last() for -1, and both return null.
    current_ = index >= 0 && index < count() ? index : -1;
    return current();
}

channel *ChannelList::first()
{
    return at(0);
}

channel *ChannelList::last()
{
    return at(count() - 1);
}

channel *ChannelList::next()
{
    // Once there is no current entry, next() and prev() stay at null and do not wrap round;
    // first(), last() or at() has to start again.
    return current_ < 0 ? nullptr : at(current_ + 1);
}

channel *ChannelList::prev()
{
    return current_ < 0 ? nullptr : at(current_ - 1);
}

channel *ChannelList::current() const
{
    return current_ < 0 ? nullptr : items_[current_];
}

void ChannelList::load()
{
    if (!config_)
        return;
    // Reading stops at the first missing number, so a group after a gap is not seen. Entries are
    // appended to whatever the list already holds; call clear() first to replace them.
    for (int i = 1;; i++) {
        QString group = QStringLiteral("channel %1").arg(i);
        if (!config_->hasGroup(group))
            break;
        // readChannel() takes no argument and finds its group through this member.
        group_ = group;
        append(readChannel());
    }
}

namespace
{
// writeChannel() addresses these by index and readChannel() spells the number keys out again, so
// renaming or reordering one means changing both.
const char *const kKeys[] = {"ChannelName", "ChannelId", "Frequency", "Color", "Brightness",
                             "Hue",         "Contrast",  "Norm",      "Input", "Country"};
}

channel *ChannelList::readChannel()
{
    if (!config_)
        return nullptr;
    KConfigGroup g(config_.get(), group_);
    QByteArray name = g.readEntry(kKeys[0], QStringLiteral("unknown")).toLatin1();
    QByteArray id = g.readEntry(kKeys[1], QStringLiteral("??")).toLatin1();
    auto number = [&](const char *key) { return g.readEntry(key, 0); };
    return new channel(number("Frequency"), name.constData(), number("Color"), number("Brightness"),
                       number("Hue"), number("Contrast"), number("Norm"), number("Input"),
                       number("Country"), id.constData());
}

void ChannelList::writeChannel(const QString &group, channel *c)
{
    if (!config_ || !c)
        return;
    KConfigGroup g(config_.get(), group);
    const KConfig::WriteConfigFlags flags = KConfig::Persistent;
    // A null text is stored as an empty entry.
    g.writeEntry(kKeys[0], QString::fromLatin1(c->name ? c->name : ""), flags);
    g.writeEntry(kKeys[1], QString::fromLatin1(c->channelId ? c->channelId : ""), flags);
    g.writeEntry(kKeys[2], c->frequency, flags);
    g.writeEntry(kKeys[3], c->color, flags);
    g.writeEntry(kKeys[4], c->brightness, flags);
    g.writeEntry(kKeys[5], c->hue, flags);
    g.writeEntry(kKeys[6], c->contrast, flags);
    g.writeEntry(kKeys[7], c->norm, flags);
    g.writeEntry(kKeys[8], c->input, flags);
    g.writeEntry(kKeys[9], c->country, flags);
}

bool ChannelList::saveAs(const QString &file)
{
    // An empty list writes nothing, so the groups already in the file stay as they are.
    if (isEmpty())
        return false;
    // The file name counts only when no KConfig is held; otherwise the channels go to the file
    // already open. Call clearConfig() first to save elsewhere.
    if (!config_)
        openFile(file);
    for (int i = 0; i < count(); i++) {
        writeChannel(QStringLiteral("channel %1").arg(i + 1), items_[i]);
        config_->sync();
    }
    // Removes groups left from a longer list, which load() would otherwise bring back. If five
    // channels were stored and three remain, groups 4 and 5 are deleted and the loop stops at 6.
    for (int i = count() + 1;; i++) {
        QString group = QStringLiteral("channel %1").arg(i);
        if (!config_->hasGroup(group))
            break;
        config_->deleteGroup(group);
    }
    config_->sync();
    return true;
}

void ChannelList::clearConfig()
{
    config_.reset();
}

bool ChannelList::loadProgramsFile(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QTextStream in(&f);
    // Must be set before the first readLine(). Latin-1 maps each byte to one character, so the
    // texts come back unchanged from latin1().
    in.setCodec("ISO-8859-1");
    int version = programsFileVersion(in.readLine());
    clear();
    while (!in.atEnd()) {
        auto c = std::make_unique<channel>();
        c->country = -1;
        // A record that fails to parse is freed with the unique_ptr and reading goes on; release()
        // hands a good one over to the list.
        if (c->readFromProgramsFile(in, version))
            append(c.release());
    }
    f.close();
    QFile::remove(file);
    // Without this saveAs() would go on using a KConfig opened earlier and not open this name
    // afresh.
    clearConfig();
    saveAs(file);
    return true;
}
