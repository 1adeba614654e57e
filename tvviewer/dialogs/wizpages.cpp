// The scan wizard and its pages besides the scan page.
#include "forms.h"
#include "scanwizard.h"
#include "v4lxif.h"

#include <KLocalizedString>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QWizardPage>

namespace
{

// The picture every page shows at its left.
QLabel *picture(QWidget *page)
{
    auto *l = new QLabel(page);
    l->setGeometry(30, 30, 190, 170);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setLineWidth(1);
    l->setPixmap(forms::picture(QStringLiteral("telvan_swizard.png")));
    return l;
}

// Word wrap is switched on because the pages pass whole sentences that do not fit on one line of
// the label.
QLabel *text(QWidget *page, const QRect &geometry, const QString &content)
{
    QLabel *l = forms::label(page, geometry, content);
    l->setWordWrap(true);
    return l;
}

// A null name leaves the object unnamed.
void setName(QWidget *w, const char *name)
{
    if (name)
        w->setObjectName(QLatin1String(name));
}

} // namespace

wizFinishData::wizFinishData(QWidget *parent, const char *name) : QWidget(parent)
{
    setName(this, name);
    resize(510, 230);
    // The member of the same name hides the helper function inside this class, hence the leading
    // "::".
    picture = ::picture(this);
    completion =
        text(this, QRect(270, 40, 210, 160),
             i18n("You are done. Now klick the \"Finish\" button to finish the ScanWizard."));
    // Covers nearly the same area as the completion text, so only one of the two may be visible.
    // showIntroduction() or showCompletion() makes that choice after construction.
    introduction = text(this, QRect(270, 30, 210, 170),
                        i18n("This Wizard will help you to to set up a list of programs. Follow "
                             "the instructions on the next pages."));
}

wizFinish::wizFinish(QWidget *parent, const char *name) : wizFinishData(parent, name) {}

void wizFinish::showIntroduction()
{
    completion->hide();
    introduction->show();
    introduction->raise();
}

void wizFinish::showCompletion()
{
    introduction->hide();
    completion->show();
    completion->raise();
}

wizNormData::wizNormData(QWidget *parent, const char *name) : QWidget(parent)
{
    setName(this, name);
    resize(510, 230);
    picture = ::picture(this);
    text(this, QRect(270, 30, 210, 120),
         i18n("Choose the TV input norm according to your TV tuner an your country."));
    normList = new QComboBox(this);
    normList->setGeometry(280, 160, 190, 30);
    normList->setEditable(false);
    // activated is emitted for a user's choice, not for setCurrentIndex(), so the derived class
    // has to set its first norm itself.
    connect(normList, qOverload<int>(&QComboBox::activated), this, &wizNormData::wizCBNormSLOT);
}

wizNorm::wizNorm(QWidget *parent, const char *name) : wizNormData(parent, name)
{
    forms::fillNorms(normList, forms::card()->getTunerFlags());
    normList->setCurrentIndex(0);
    // The item data holds the norm's number, which need not equal the row. An empty list gives 0.
    norm_ = normList->count() ? normList->itemData(0).toInt() : 0;
}

void wizNorm::wizCBNormSLOT(int index)
{
    QVariant norm = normList->itemData(index);
    // A row without data leaves the last valid norm in place.
    if (norm.isValid())
        norm_ = norm.toInt();
}

wizRegionData::wizRegionData(QWidget *parent, const char *name) : QWidget(parent)
{
    setName(this, name);
    resize(510, 230);
    picture = ::picture(this);
    text(this, QRect(270, 30, 210, 80),
         i18n("You can select between scaning the whole frequency band and scaning known "
              "channels only. To scan known channels only you have to select a receiving "
              "region."));
    wholeBandBox = new QCheckBox(i18n("Scan whole frequency band"), this);
    wholeBandBox->setGeometry(280, 120, 190, 30);
    // Checked before the signal is connected, so no slot runs during construction; wizRegion sets
    // the matching state itself.
    wholeBandBox->setChecked(true);
    regionList = new QComboBox(this);
    regionList->setGeometry(280, 160, 190, 30);
    regionList->setEditable(false);
    forms::label(this, QRect(280, 190, 190, 20), i18n("receiving region"));
    connect(wholeBandBox, &QCheckBox::toggled, this, &wizRegionData::wizCBScanAllSLOT);
    // Qt 5 highlights an entry only while the list is open; a choice made
    // with the keys on the closed list is an activation.
    for (auto signal :
         {qOverload<int>(&QComboBox::highlighted), qOverload<int>(&QComboBox::activated)})
        connect(regionList, signal, this, &wizRegionData::wizCBRegionSLOT);
}

wizRegion::wizRegion(QWidget *parent, const char *name) : wizRegionData(parent, name)
{
    forms::fillRegions(regionList);
    regionList->setCurrentIndex(0);
    region_ = 0;
    wholeBand_ = true;
    // Matches the checked box: a region can be chosen only when the whole band is not scanned.
    regionList->setEnabled(false);
}

void wizRegion::wizCBScanAllSLOT(bool on)
{
    wholeBand_ = on;
    regionList->setEnabled(!on);
}

void wizRegion::wizCBRegionSLOT(int index)
{
    // The row number itself is the region, so the order in which the list is filled must agree
    // with the numbers that prepareScan() hands to the channel walker.
    region_ = index;
}

// ---- the wizard ----

namespace
{

// A wizard page holding one of the page widgets, under its title.
QWizardPage *wrap(QWidget *content, const QString &title)
{
    auto *page = new QWizardPage;
    page->setTitle(title);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout reparents the widget to the page, which then owns it. It must stay item 0,
    // because selectedSLOT() fetches it from there.
    layout->addWidget(content);
    return page;
}

} // namespace

telvanScanWizard::telvanScanWizard(QWidget *parent, const char *name, telvanScreenWidget *screen)
    : QWizard(parent), screen_(screen)
{
    setName(this, name);
    setModal(false);
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage, false);
    setWindowTitle(i18n("Telvan ") + QLatin1String("2.2.2") + QLatin1String(" - ") +
                   i18n("ScanWizard"));
    // The list owns the channels found by the scan until handOver() passes them on, so clearing it
    // or destroying the wizard frees them.
    found_.setAutoDelete(true);
    start_ = new wizFinish(nullptr, "start");
    norm_ = new wizNorm(nullptr, "norm");
    region_ = new wizRegion(nullptr, "region");
    scan_ = new wizScan(nullptr, "scan", screen_);
    finish_ = new wizFinish(nullptr, "finish");
    // The order here is the order of the pages. The titles must differ from each other, since
    // selectedSLOT() finds the page by its title.
    const struct {
        QWidget *content;
        QString title;
    } pages[] = {{start_, i18n("Start ScanWizard")},
                 {norm_, i18n("Select your input norm")},
                 {region_, i18n("Select your receiving region")},
                 {scan_, i18n("Scan for Programs")},
                 {finish_, i18n("Finish ScanWizard")}};
    for (const auto &p : pages)
        addPage(wrap(p.content, p.title));
    start_->showIntroduction();
    finish_->showCompletion();
    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        // The id is -1 when the wizard has no current page; page() then returns null and nothing
        // is selected.
        if (QWizardPage *p = page(id))
            selectedSLOT(p->title());
    });
    connect(this, &QWizard::accepted, this, &telvanScanWizard::okClickedSLOT);
    connect(this, &QWizard::rejected, this, &telvanScanWizard::cancelClickedSLOT);
    connect(scan_, &wizScan::wizScanScanReadySIGNAL, this, &telvanScanWizard::scanFinishedSLOT);
    resize(520, 340);
}

telvanScanWizard::~telvanScanWizard() = default;

void telvanScanWizard::showFirstPage()
{
    restart();
}

// Leaving the scan page stops the scan, and entering it prepares a new one with the norm and
// region chosen on the earlier pages. previous_ is updated last because the first check needs the
// page that was left.
void telvanScanWizard::selectedSLOT(const QString &title)
{
    QWidget *shown = nullptr;
    for (int id : pageIds())
        if (page(id)->title() == title)
            shown = page(id)->layout()->itemAt(0)->widget();
    if (previous_ == scan_ && shown != scan_)
        scan_->wizPBStopSLOT();
    if (shown == scan_)
        scan_->prepareScan(&found_, norm_->norm(), region_->region(), region_->wholeBand());
    previous_ = shown;
}

void telvanScanWizard::okClickedSLOT()
{
    scan_->wizPBStopSLOT();
    // Set before the signal, so whoever handles the end of the wizard can already read the
    // outcome. The found channels stay in the list for handOver().
    accepted_ = true;
    Q_EMIT endWizardSIGNAL();
}

void telvanScanWizard::cancelClickedSLOT()
{
    scan_->wizPBStopSLOT();
    // Auto-delete is on, so this frees the channels as well as emptying the list.
    found_.clear();
    accepted_ = false;
    Q_EMIT endWizardSIGNAL();
}

// Also reached when a scan is stopped, since wizPBStopSLOT() emits the same signal as a completed
// scan.
void telvanScanWizard::scanFinishedSLOT()
{
    scanEnded_ = true;
}

void telvanScanWizard::handOver(ChannelList *to)
{
    for (channel *c = found_.first(); c; c = found_.next())
        to->append(c);
    // The channels now belong to the other list. Without switching auto-delete off, clear() would
    // free them and leave that list with dangling pointers. It is switched on again for the next
    // scan, and a second call hands over nothing.
    found_.setAutoDelete(false);
    found_.clear();
    found_.setAutoDelete(true);
}
