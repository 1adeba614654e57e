// The program page of the channel-setup dialog: name, receiving region,
// channel of the region's table, input and norm.
#include "channel.h"
#include "channelsetup.h"
#include "forms.h"
#include "rcfile.h"
#include "v4lxif.h"

#include <KLocalizedString>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

c2progData::c2progData(QWidget *parent, const char *name) : QDialog(parent)
{
    if (name)
        setObjectName(QLatin1String(name));
    resize(400, 300);
    auto combo = [this](const QRect &geometry) {
        auto *box = new QComboBox(this);
        box->setGeometry(geometry);
        box->setEditable(false);
        return box;
    };
    auto button = [this](const QRect &geometry, const char *text) {
        auto *b = new QPushButton(QLatin1String(text), this);
        b->setGeometry(geometry);
        QFont font(QStringLiteral("helvetica"), 18);
        font.setWeight(QFont::Black);
        b->setFont(font);
        return b;
    };
    nameEdit = new QLineEdit(this);
    nameEdit->setGeometry(35, 30, 330, 30);
    nameEdit->setFrame(true);
    forms::label(this, QRect(35, 60, 330, 20), i18n("program name"));
    forms::separator(this, QRect(20, 100, 360, 10));
    minusButton = button(QRect(35, 125, 30, 30), "-");
    channelList = combo(QRect(70, 125, 90, 30));
    plusButton = button(QRect(165, 125, 30, 30), "+");
    regionList = combo(QRect(220, 125, 145, 30));
    forms::label(this, QRect(70, 155, 90, 20), i18n("channel"));
    forms::label(this, QRect(220, 155, 145, 20), i18n("receiving region"));
    forms::separator(this, QRect(20, 185, 360, 10));
    normList = combo(QRect(35, 215, 150, 30));
    inputList = combo(QRect(215, 215, 150, 30));
    forms::label(this, QRect(35, 245, 150, 20), i18n("input video format"));
    forms::label(this, QRect(215, 245, 150, 20), i18n("input source"));

    connect(nameEdit, &QLineEdit::textChanged, this,
            qOverload<const QString &>(&c2progData::c2pnameSLOT));
    // Up and down mean the place in the list, not the frequency: minus goes to the previous entry
    // and plus to the next.
    connect(minusButton, &QPushButton::clicked, this, &c2progData::c2pupSLOT);
    connect(plusButton, &QPushButton::clicked, this, &c2progData::c2pdownSLOT);
    // Qt 5 highlights an entry only while the list is open; a choice made
    // with the keys on the closed list is an activation.
    for (auto signal :
         {qOverload<int>(&QComboBox::highlighted), qOverload<int>(&QComboBox::activated)}) {
        // A choice from the open list can send both signals, so these slots must bear being run
        // twice with the same entry. Neither signal comes from setCurrentIndex(), so code that
        // selects a row has to call the slot itself where its work is needed.
        connect(channelList, signal, this,
                [this](int i) { c2pchannelsSLOT(channelList->itemText(i)); });
        connect(regionList, signal, this, &c2progData::c2pcountriesSLOT);
        connect(normList, signal, this, &c2progData::c2pnormSLOT);
        connect(inputList, signal, this, &c2progData::c2sourceSLOT);
    }
}

c2prog::c2prog(rcfile *config, QWidget *parent, const char *name)
    : c2progData(parent, name), config_(config), working_(std::make_unique<channel>())
{
    // 2.-3.
    walker_.setCountry(config_->country_id);
    config_->country_name = QLatin1String(walker_.name());
    fillChannelList();
    // 4.
    forms::fillRegions(regionList);
    regionList->setCurrentIndex(0);
    // 5.-6.
    v4lxif *card = forms::card();
    // The rows depend on the tuner's flags, so a row number is not a norm; the norm is kept as the
    // item's data, which selectNorm() and c2pnormSLOT() use.
    forms::fillNorms(normList, card->getTunerFlags());
    selectNorm(card->getChannelNorm());
    for (int i = 0; i < card->numInputs(); i++)
        inputList->addItem(QString::fromLatin1(card->getChannelName(i)));
    // 7.
    minusButton->setToolTip(i18n("channel up"));
    channelList->setToolTip(i18n("select channel"));
    plusButton->setToolTip(i18n("channel down"));
    regionList->setToolTip(i18n("receiving region"));
    normList->setToolTip(i18n("input norm"));
    inputList->setToolTip(i18n("input device of TV card"));
}

c2prog::~c2prog() = default;

// Walks the table once round, starting at the first entry and ending when the first frequency
// comes back. This relies on the walker wrapping at the end and on no other entry sharing that
// frequency. A table of one entry gives one row, and the walker ends on the first entry.
void c2prog::fillChannelList()
{
    channelList->clear();
    int first = walker_.firstChannel(nameBuffer_);
    channelList->addItem(QString::fromLatin1(nameBuffer_));
    while (walker_.nextChannel(nameBuffer_) != first)
        channelList->addItem(QString::fromLatin1(nameBuffer_));
}

void c2prog::selectNorm(int norm)
{
    // A norm the list does not offer gives -1 and leaves the selection as it was.
    int entry = normList->findData(norm);
    if (entry >= 0)
        normList->setCurrentIndex(entry);
}

void c2prog::enableTunerControls(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(minusButton), static_cast<QWidget *>(plusButton),
                       static_cast<QWidget *>(channelList), static_cast<QWidget *>(regionList)})
        w->setEnabled(on);
}

// Loads the record into working_, on which all the slots then act; the caller's record changes
// only in getChannel(). Null is treated as a blank record.
void c2prog::setChannel(channel *c)
{
    channel none(0, nullptr, 0, 0, 0, 0, 0, 0, -1, nullptr);
    if (!c)
        c = &none;
    // 1.
    working_->frequency = c->frequency;
    working_->country = c->country;
    // 2.
    if (c->country == -1) {
        // A country of -1 means that the record has none, so the configured region is used. The
        // slot is called by hand to load the table, and it may replace the working frequency with
        // one from that table.
        regionList->setCurrentIndex(config_->country_id);
        c2pcountriesSLOT(config_->country_id);
    } else if (c->country != walker_.index()) {
        regionList->setCurrentIndex(c->country);
        c2pcountriesSLOT(c->country);
    } else {
        // The table of this region is already loaded, so selecting the row is enough and the
        // frequency stays as given.
        regionList->setCurrentIndex(c->country);
    }
    // 3.
    nameEdit->blockSignals(true);
    // setText() sends textChanged, which would run c2pnameSLOT(); the name is set below straight
    // from the record instead.
    nameEdit->setText(QString::fromLatin1(c->name ? c->name : ""));
    nameEdit->blockSignals(false);
    working_->setName(c->name);
    // 4.
    selectNorm(c->norm);
    working_->norm = c->norm;
    inputList->setCurrentIndex(c->input);
    working_->input = c->input;
    // 5.
    const char *entry = walker_.frequencyToName(working_->frequency);
    if (!walker_.findChannel(entry))
        walker_.firstChannel(nameBuffer_);
    walker_.currentChannel(nameBuffer_);
    channelList->setCurrentIndex(walker_.currentIndex());
    // 6.
    if (c->channelId && std::strcmp(c->channelId, "??") != 0)
        working_->setChannelId(c->channelId);
    else
        working_->setChannelId(nameBuffer_);
    // 7.
    v4lxif *card = forms::card();
    enableTunerControls(card->capChannelTuner(card->getChannel()));
    // 8.
    Q_EMIT newRangeSIGNAL(walker_.lowestFrequency(), walker_.highestFrequency(),
                          walker_.fineTuneSteps());
    Q_EMIT frequencyChangedSIGNAL(working_->frequency);
}

// Copies all the edited fields back; null is ignored.
void c2prog::getChannel(channel *c)
{
    if (!c)
        return;
    c->frequency = working_->frequency;
    c->country = working_->country;
    c->norm = working_->norm;
    c->input = working_->input;
    c->setName(working_->name);
    c->setChannelId(working_->channelId);
}

void c2prog::c2pcountriesSLOT(int index)
{
    // 1.-2.
    walker_.setCountry(index);
    fillChannelList();
    // Read back from the walker, so that the configuration and the channel name the region
    // actually loaded.
    config_->country_id = walker_.index();
    config_->country_name = QLatin1String(walker_.name());
    working_->country = walker_.index();
    // 3.-4.
    if (walker_.findChannel(walker_.frequencyToName(working_->frequency)))
        working_->frequency = walker_.currentChannel(nameBuffer_);
    else
        working_->frequency = walker_.firstChannel(nameBuffer_);
    // fillChannelList() emptied the list, so the row must be selected again. nameBuffer_ holds the
    // name of the same entry from the walker call just made.
    channelList->setCurrentIndex(walker_.currentIndex());
    working_->setChannelId(nameBuffer_);
    // 5.
    Q_EMIT frequencyChangedSIGNAL(working_->frequency);
    Q_EMIT newRangeSIGNAL(walker_.lowestFrequency(), walker_.highestFrequency(),
                          walker_.fineTuneSteps());
}

// Must be called with the result of a walker move: that move has also filled nameBuffer_ and set
// the walker's index, and both are used here beside the frequency.
void c2prog::step(int frequency)
{
    working_->frequency = frequency;
    working_->setChannelId(nameBuffer_);
    channelList->setCurrentIndex(walker_.currentIndex());
    v4lxif *card = forms::card();
    bool wasMuted = card->getMute();
    // Silences the card while it changes frequency and lifts the mute 500 microseconds later. A
    // card that was already muted is left so.
    if (!wasMuted) {
        card->setMute(true);
        forms::pauseMicroseconds(250);
    }
    card->setFreq(unsigned(working_->frequency));
    if (!wasMuted) {
        forms::pauseMicroseconds(500);
        card->setMute(false);
    }
    Q_EMIT frequencyChangedSIGNAL(working_->frequency);
}

void c2prog::c2pupSLOT()
{
    step(walker_.prevChannel(nameBuffer_));
}

void c2prog::c2pdownSLOT()
{
    step(walker_.nextChannel(nameBuffer_));
}

void c2prog::c2pchannelsSLOT(const QString &name)
{
    QByteArray latin = name.toLatin1();
    // The walker stays on its entry when the name is not in the table, so
    // the channel keeps the frequency it had.
    int kept = walker_.currentIndex();
    if (!walker_.findChannel(latin.constData())) {
        qDebug("c2prog: could not find channel: %s", latin.constData());
        // Puts the walker back by counting from the first entry: with kept at 3, three steps lead
        // to the entry it had before.
        walker_.firstChannel(nameBuffer_);
        for (int i = 0; i < kept; i++)
            walker_.nextChannel(nameBuffer_);
        return;
    }
    working_->frequency = walker_.nameToFrequency(name, 0);
    forms::card()->setFreq(unsigned(working_->frequency));
    Q_EMIT frequencyChangedSIGNAL(working_->frequency);
    working_->setChannelId(latin.constData());
}

// Merely highlighting an input already switches the card to it, since that signal is connected
// too. An input without a tuner has no channel, so the region and channel controls are disabled
// and the id becomes "(cam)".
void c2prog::c2sourceSLOT(int input)
{
    working_->input = input;
    v4lxif *card = forms::card();
    card->setChannel(input);
    bool tuner = card->capChannelTuner(input);
    enableTunerControls(tuner);
    if (!tuner)
        working_->setChannelId("(cam)");
}

void c2prog::c2pnormSLOT(int index)
{
    QVariant norm = normList->itemData(index);
    // A row without data, or an index outside the list, changes neither the channel nor the card.
    if (!norm.isValid())
        return;
    working_->norm = norm.toInt();
    forms::card()->setChannelNorm(working_->norm);
}

void c2prog::c2pnameSLOT(const QString &text)
{
    // The Latin-1 bytes live until the end of this statement, so the pointer is valid only during
    // the call. Characters outside Latin-1 are lost in the conversion.
    working_->setName(text.toLatin1().constData());
}
