// The main window's channel files: loading (with the old programs files),
// new, save, save as and open, the "xtvscreen" and "xawtv" imports, the
// channel-setup dialog's slots, cut, copy and paste, and the scan wizard's
// hand-over.
#include "channel.h"
#include "channelsetup.h"
#include "country.h"
#include "messages.h"
#include "rcfile.h"
#include "scanwizard.h"
#include "telvanmainwidget.h"
#include "telvanscreenwidget.h"

#include <KLocalizedString>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTextStream>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msg = telvan_msg;

namespace
{

// The longest first line an old programs file's header needs.
constexpr qint64 kHeaderLine = 256;

// A decimal number of an imported file; out-of-range values are held at
// the ends of int.
int decimal(const char *text)
{
    // strtol() stops at the first character that isn't part of a number and yields 0 when there is
    // none: "128 x" gives 128 and "abc" gives 0.
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

QString afterLastSlash(const QString &path)
{
    // Without a slash lastIndexOf() gives -1, so mid(0) returns the whole string. "tv/cable.ch"
    // gives "cable.ch".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// A new channel with the picture settings, norm and input of the configuration. The caller owns it
// until it is appended to a list, which takes it over.
channel *telvanMainWidget::defaultChannel() const
{
    return new channel(config_->frequency, "<no name>", config_->color, config_->brightness,
                       config_->hue, config_->contrast, config_->norm, config_->input, -1, "??");
}

void telvanMainWidget::announceList()
{
    // The list goes out before the channel change, because channels_ may be a new object and
    // receivers need the new pointer before they ask about the current channel.
    Q_EMIT newChannelListSIGNAL(channels_);
    Q_EMIT channelChangedSIGNAL();
}

// Replaces the current list by the file's contents in one of three ways: a channel file is loaded
// by ChannelList itself, an imported programs file is read record by record, and our own programs
// file is converted. All paths end in announceList(), since the old list object has been deleted
// by then.
void telvanMainWidget::loadChannelFile(const QString &path, bool importing)
{
    // 1.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning(msg::cannot_load_channels, qPrintable(path));
        // A file that can't be opened still leaves a usable list: one default channel, made
        // current, with no file name attached. The old channels are gone in this case too.
        delete channels_;
        channels_ = new ChannelList(QString(), true);
        channels_->setAutoDelete(true);
        channels_->append(defaultChannel());
        channels_->first();
        previousChannel = 0;
        announceList();
        return;
    }
    // 2.
    channels_->clear();
    // At most 256 bytes are read, so a file without line breaks isn't pulled in whole. The file is
    // closed again afterwards because each branch opens or loads it for itself.
    QString firstLine = QString::fromLatin1(file.readLine(kHeaderLine)).trimmed();
    int version = programsFileVersion(firstLine);
    file.close();
    auto *list = new ChannelList(QString(), true);
    list->setAutoDelete(true);
    // Version -1 means that the first line isn't the header of an old programs file, so the path
    // is taken for a channel file. The empty list made above is exchanged for one that is bound to
    // the path.
    if (version == -1) {
        delete list;
        list = new ChannelList(path, false);
        list->setAutoDelete(true);
        list->load();
        if (importing)
            list->clearConfig(); // an import only reads: saving goes to our own file
    } else if (importing) {
        // 3. an imported old file is read as version 0 and left as it is
        if (file.open(QIODevice::ReadOnly)) {
            QTextStream in(&file);
            in.setCodec("ISO-8859-1");
            // Skips the header, which was already used to find the version.
            in.readLine();
            while (!in.atEnd()) {
                // The smart pointer frees a record that can't be read, while release() passes a
                // good one to the list. The loop ends only because readFromProgramsFile() moves
                // the stream forward.
                auto c = std::make_unique<channel>();
                c->country = -1;
                if (c->readFromProgramsFile(in, 0))
                    list->append(c.release());
            }
        }
    } else {
        // 3. and 5.: our own old file becomes a channel file of the same name
        list->loadProgramsFile(path);
    }
    delete channels_;
    channels_ = list;
    // 4.
    if (!channels_->isEmpty()) {
        // Returns to the channel of the last session if the list still has it. With ol_channel 12
        // and a list of 8 channels the index falls back to 0. The previous channel is set to the
        // same index, because an old one would refer to the replaced list.
        int index = config_->ol_channel;
        if (index == -1 || index >= channels_->count())
            index = 0;
        channels_->at(index);
        previousChannel = index;
    }
    // An empty list is announced too: whoever shows the list must drop the
    // rows of the channels that are gone.
    announceList();
}

void telvanMainWidget::saveChannelFile(const QString &path, bool newName)
{
    // Under a new name the list first lets go of its old configuration, as it does after an
    // import, and is then written to the given path.
    if (newName)
        channels_->clearConfig();
    channels_->saveAs(path);
}

// Returns the chosen path, or an empty string if the user cancels, which callers take as "do
// nothing". Saving accepts a name that doesn't exist yet; opening insists on an existing file.
QString telvanMainWidget::chooseFile(bool save, const QString &folder, const QString &filter,
                                     const QString &caption)
{
    QFileDialog dialog(this, caption, folder, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void telvanMainWidget::newChannelsSLOT()
{
    // Keeps the list object and only changes its contents. The configured file name stays as well,
    // so a following Save writes this new list to that file.
    channels_->clear();
    channels_->append(defaultChannel());
    channels_->first();
    previousChannel = 0;
    announceList();
}

void telvanMainWidget::saveChannelsSLOT()
{
    saveChannelFile(config_->dataDirPath + QLatin1Char('/') + config_->channelListName, false);
}

void telvanMainWidget::saveChannelsAsSLOT()
{
    QString name = chooseFile(true, config_->dataDirPath, QStringLiteral("*.ch"), lastChannelFile_);
    if (name.isEmpty())
        return;
    lastChannelFile_ = name;
    saveChannelFile(name, true);
    config_->channelListName = afterLastSlash(name);
    setStatusText(2, config_->channelListName);
}

void telvanMainWidget::loadChannelsSLOT()
{
    QString name = chooseFile(false, config_->dataDirPath, QStringLiteral("*.ch"), QString());
    if (name.isEmpty())
        return;
    lastChannelFile_ = name;
    loadChannelFile(name, false);
    config_->channelListName = afterLastSlash(name);
    setStatusText(2, config_->channelListName);
}

void telvanMainWidget::importXTVSCREENChannelsSLOT()
{
    QString name =
        chooseFile(false, QDir::homePath(), QStringLiteral("*.*"), QStringLiteral(".xtvrc"));
    if (name.isEmpty())
        return;
    lastChannelFile_ = name;
    // Unlike loadChannelsSLOT(), this leaves channelListName alone, so Save puts the imported
    // channels into the viewer's own file and not into the imported one.
    loadChannelFile(name, true);
}

// Reads an ini-like file line by line. Settings before the first "[name]" line are defaults for
// the channels, and each section then becomes one channel. The section being read is held in a
// smart pointer and enters the list only when the next section or the end of the file closes it.
void telvanMainWidget::importXAWTVChannelsSLOT()
{
    // 1.
    QString path = chooseFile(false, QDir::homePath(), QStringLiteral("*xawtv"), QString());
    if (path.isEmpty())
        return;
    lastChannelFile_ = path;
    // 2.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning(msg::cannot_import_channels, qPrintable(path));
        // The existing channels survive a failed open. Only an empty list gets a placeholder, so
        // that there is something to show.
        if (channels_->isEmpty()) {
            channel *c = defaultChannel();
            c->setName("<no channel>");
            c->setChannelId(nullptr);
            channels_->append(c);
        }
        return;
    }
    // 3.
    channels_->clear();
    int input = 0, norm = 0;
    country table;
    QByteArray where = path.toLocal8Bit();
    std::unique_ptr<channel> section;
    auto endSection = [&] {
        if (section)
            channels_->append(section.release());
    };
    // 4.
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // Removes "\n" as well as "\r\n", so files with either line ending give the same names and
        // values.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#') || line.startsWith('%'))
            continue;
        if (line.startsWith('[')) {
            // 6. a section: its name is the line less its brackets
            endSection();
            // "[ARD]" has 5 characters, so mid(1, 3) gives "ARD". A lone "[" is too short for that
            // and gives an empty name.
            QByteArray name = line.size() >= 2 ? line.mid(1, line.size() - 2) : QByteArray();
            // The norm and input read so far are copied in here, so a global setting counts only
            // for the sections that follow it.
            section = std::make_unique<channel>(0, name.constData(), 254, 0, 0, 216, norm, input,
                                                -1, nullptr);
            continue;
        }
        char key[32] = "", value[100] = "";
        // The key ends at a space or "=", the value runs to the end of the line and may contain
        // spaces. The widths 31 and 99 leave room for the terminating zero in the two buffers.
        // "channel = E5" fills both; "channel =" fills only the key, so the count is 1 and the
        // line is reported and skipped. Both buffers start out empty so that the warning can
        // always print them.
        if (std::sscanf(line.constData(), " %31[^= ] = %99[^\n]", key, value) != 2) {
            qWarning(section ? msg::xawtv_section_parse_error : msg::xawtv_parse_error, key, value,
                     where.constData());
            continue;
        }
        const QByteArray k(key);
        // Reports keys that are known but have no use here. Any other key is passed over without a
        // message.
        auto ignored = [&](std::initializer_list<const char *> keys) {
            for (const char *name : keys)
                if (k == name) {
                    qWarning(msg::xawtv_ignored_tag, key);
                    return true;
                }
            return false;
        };
        if (!section) {
            // 5. the global part
            if (k == "freqtab")
                table.setCountry(value);
            else if (k == "source")
                input = decimal(value);
            else if (k == "norm")
                norm = decimal(value);
            else
                ignored({"fullscreen", "mixer"});
            continue;
        }
        if (k == "channel") {
            // The name is looked up in the table as it stands at this moment, so "freqtab" has to
            // come before the first section of the file.
            int frequency = table.nameToFrequency(QString::fromLatin1(value), 0);
            if (frequency >= 0) // a name the table lacks leaves the channel untuned
                section->frequency = frequency;
        } else if (k == "color") {
            section->color = decimal(value);
        } else if (k == "bright") {
            section->brightness = decimal(value);
        } else if (k == "hue") {
            section->hue = decimal(value);
        } else if (k == "contrast") {
            section->contrast = decimal(value);
        } else if (k == "source") {
            section->input = 0;
        } else if (k == "norm") {
            section->norm = 0;
        } else {
            ignored({"key", "capture", "fine", "freqtab"});
        }
    }
    // No further "[" follows the last section, so it has to be closed by hand or it would be lost.
    endSection();
    // 7.
    if (channels_->first())
        previousChannel = 0;
    announceList();
}

// ---- the channel-setup dialog ----

void telvanMainWidget::showSetup(const QString &caption)
{
    channel *c = channels_->current();
    program_->setChannel(c);
    frequency_->setChannel(c);
    picture_->setChannel(c);
    // The main window stays disabled while the dialog is open, so the current channel can't be
    // changed underneath it. applyTabSLOT() and cancelTabSLOT() enable it again.
    setEnabled(false);
    setup_->setWindowTitle(caption);
    setup_->show();
}

void telvanMainWidget::addChannelSLOT()
{
    // The dialog still opens with the current channel's values as a starting point. Only this flag
    // makes applyTabSLOT() create a channel instead of changing the current one.
    editing_ = false;
    showSetup(i18n("Telvan - Add a new program"));
}

void telvanMainWidget::editChannelSLOT()
{
    channel *c = channels_->current();
    if (!c) { // nothing to edit: the dialog adds one
        addChannelSLOT();
        return;
    }
    editing_ = true;
    showSetup(i18n("Telvan - Edit program") + QStringLiteral(" <") +
              QString::fromLatin1(c->name ? c->name : "") + QLatin1Char('>'));
}

void telvanMainWidget::applyTabSLOT()
{
    settingsChanged_ = true;
    setEnabled(true);
    channel *c = editing_ ? channels_->current() : nullptr;
    if (!c) {
        c = new channel(0, nullptr, 0, 0, 0, 0, 0, 0, -1, nullptr);
        if (channels_->isEmpty()) {
            channels_->append(c);
        } else {
            // The new channel takes the current one's place and pushes it down: with index 3
            // current, the new one becomes 3 and the old one 4. Without a current channel at() is
            // -1, and qMax() turns that into the front of the list.
            int at = qMax(0, channels_->at());
            channels_->insert(at, c);
            if (channels_->find(c) != at)
                qWarning("%s", msg::insert_failed);
        }
    }
    program_->getChannel(c);
    frequency_->getChannel(c);
    picture_->getChannel(c);
    // Makes the edited or added channel the current one before the list is announced.
    channels_->at(channels_->find(c));
    screen_->forgetAppliedValues();
    announceList();
}

void telvanMainWidget::cancelTabSLOT()
{
    setEnabled(true);
    screen_->forgetAppliedValues();
    Q_EMIT channelChangedSIGNAL();
}

void telvanMainWidget::defaultTabSLOT()
{
    // Fills the tabs again from the stored channel, which discards what was typed. The dialog
    // stays in use, so the main window isn't enabled here.
    if (!channels_->isEmpty()) {
        channel *c = channels_->current();
        program_->setChannel(c);
        frequency_->setChannel(c);
        picture_->setChannel(c);
    }
    screen_->forgetAppliedValues();
    Q_EMIT channelChangedSIGNAL();
}

// ---- the channel clipboard ----

void telvanMainWidget::copyChannelSLOT()
{
    channel *c = channels_->current();
    if (!c)
        return;
    delete clipboard_;
    // A copy of its own, so the clipboard outlives changes to the channel and its removal from the
    // list.
    clipboard_ = new channel(*c);
    clipboardFromCopy_ = true;
}

void telvanMainWidget::deleteChannelSLOT()
{
    channel *c = channels_->current();
    if (!c)
        return;
    delete clipboard_;
    // The copy has to be made before remove(), because the list deletes its channels when they are
    // taken out.
    clipboard_ = new channel(*c);
    channels_->remove(channels_->at());
    clipboardFromCopy_ = false;
    // Deleting the last channel puts a default one in its place, so the list isn't left empty.
    if (channels_->isEmpty()) {
        channels_->append(defaultChannel());
        channels_->first();
    }
    announceList();
}

void telvanMainWidget::pasteChannelSLOT()
{
    if (!clipboard_)
        return;
    // Inserts a fresh copy each time, so the same clipboard can be pasted repeatedly. It goes in
    // front of the current channel and becomes current itself.
    auto *c = new channel(*clipboard_);
    channels_->insert(qMax(0, channels_->at()), c);
    channels_->at(channels_->find(c));
    announceList();
}

// ---- the scan wizard ----

void telvanMainWidget::scanChannelsSLOT()
{
    // The wizard is built on first use and kept for later scans.
    if (!wizard_)
        wizard_ = new telvanScanWizard(nullptr, nullptr, screen_);
    wizard_->show();
    wizard_->showFirstPage();
    // The unique connection keeps readyScanChannelsSLOT() from running twice per scan if this slot
    // is called again while the wizard is open.
    connect(wizard_, &telvanScanWizard::endWizardSIGNAL, this,
            &telvanMainWidget::readyScanChannelsSLOT, Qt::UniqueConnection);
}

void telvanMainWidget::readyScanChannelsSLOT()
{
    disconnect(wizard_, &telvanScanWizard::endWizardSIGNAL, this,
               &telvanMainWidget::readyScanChannelsSLOT);
    wizard_->hide();
    screen_->forgetAppliedValues();
    // A scan with results replaces the list's channels. One without results keeps the old list and
    // only tunes back to the current channel, as scanning has moved the tuner.
    if (!wizard_->channelList()->isEmpty()) {
        wizard_->handOver(channels_);
        channels_->first();
        previousChannel = 0;
        Q_EMIT newChannelListSIGNAL(channels_);
    } else if (channel *c = channels_->current()) {
        screen_->setFrequency(c->frequency);
    }
    Q_EMIT channelChangedSIGNAL();
}
