/*
 * Keeps a tree of programs in step with a ChannelList whose current position stands for the chosen
 * program. A selected row or a finished rename ends in programSelectedSLOT(), which moves that
 * position and then emits channelSelectedSIGNAL(). Changes from outside come in through
 * newChannelListSLOT() and activeChannelChangedSLOT() and end in selectRow(). Rows point at
 * records they do not own, so they must be cleared or rebuilt when the list changes. While
 * rebuilding_ is set, selection signals from the tree are ignored, so filling it does not switch
 * programs.
 */
#include "programbrowser.h"

#include "channel.h"
#include "rcfile.h"

#include <KConfigGroup>
#include <KLocalizedString>
#include <KSharedConfig>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>

namespace
{
constexpr int kNumberTimeoutMs = 1000;
constexpr int kIdStyle = 2; // rows show channel ids

enum Button { kAdd = 0, kEdit = 1, kCut = 2, kClose = 4, kUp = 5, kDown = 6 };

KConfigGroup browserGroup()
{
    return KConfigGroup(KSharedConfig::openConfig(QStringLiteral("telvanrc"), KConfig::NoGlobals),
                        "CONFIG__browser");
}
} // namespace

// ---- a row ----

telProgramItem::telProgramItem(QTreeWidget *list, channel *c, int numberStyle)
    : QTreeWidgetItem(list), channel_(c)
{
    QString number;
    // The leading space makes the text sort by value, since " 5" comes before "12" while a bare
    // "5" would not. It also matches the "%2d" text that keyTimerSLOT() searches for.
    if (numberStyle == kIdStyle)
        number = QString::fromLatin1(c->channelId ? c->channelId : "");
    else if (c->number <= 9)
        number = QStringLiteral(" %1").arg(c->number);
    else
        number = QString::number(c->number);
    setText(0, number);
    // Goes straight to the base class, because the override would write the name back into the
    // record it was just read from.
    QTreeWidgetItem::setData(1, Qt::DisplayRole, QString::fromLatin1(c->name ? c->name : ""));
}

// setText() arrives here with DisplayRole, so typing in the editor renames the record at once. The
// row keeps the full text, the record its Latin-1 form.
void telProgramItem::setData(int column, int role, const QVariant &value)
{
    QTreeWidgetItem::setData(column, role, value);
    if (column == 1 && (role == Qt::DisplayRole || role == Qt::EditRole) && channel_)
        channel_->setName(value.toString().toLatin1().constData());
}

// ---- the list ----

telProgramList::telProgramList(QWidget *parent, const char *name) : QTreeWidget(parent)
{
    if (name)
        setObjectName(QLatin1String(name));
    setHeaderLabels({i18n("Nr."), i18n("Program")});
    setColumnWidth(0, 30);
    setColumnWidth(1, 160);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    setRootIsDecorated(false);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    editor_ = new QLineEdit(this);
    editor_->hide();
    keyTimer_.setSingleShot(true);
    connect(&keyTimer_, &QTimer::timeout, this, &telProgramList::keyTimerSLOT);
    connect(editor_, &QLineEdit::textChanged, this, &telProgramList::textChangedSLOT);
    connect(editor_, &QLineEdit::returnPressed, this, &telProgramList::returnPressedSLOT);
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { doubleClickedSLOT(item); });
    // This connection is made before the window adds its own to the same signal, and Qt runs slots
    // in connection order. An open rename is therefore finished before the newly selected program
    // is chosen.
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        QList<QTreeWidgetItem *> selected = selectedItems();
        selectionChangedSLOT(selected.isEmpty() ? nullptr : selected.first());
    });
}

void telProgramList::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        int digit = key - Qt::Key_0;
        // A running timer means one digit is already waiting. Typing 1 and then 2 within the
        // second gives 12 at once; 1 alone is looked up when the timer fires. 0 followed by 5
        // gives 5.
        if (keyTimer_.isActive()) {
            keyTimer_.stop();
            secondDigit_ = digit;
            keyTimerSLOT();
            return;
        }
        firstDigit_ = digit;
        secondDigit_ = -1;
        keyTimer_.start(kNumberTimeoutMs);
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && currentItem()) {
        doubleClickedSLOT(currentItem());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// Runs from the timer after one digit, or directly from keyPressEvent() after two; secondDigit_ is
// -1 in the first case. If no row has the number, the selection stays as it was.
void telProgramList::keyTimerSLOT()
{
    keyTimer_.stop();
    int number = secondDigit_ == -1 ? firstDigit_ : firstDigit_ * 10 + secondDigit_;
    QString text = QString::asprintf("%2d", number);
    for (int i = 0; i < topLevelItemCount(); i++) {
        QTreeWidgetItem *row = topLevelItem(i);
        if (row->text(0) != text)
            continue;
        setCurrentItem(row);
        row->setSelected(true);
        scrollToItem(row);
        return;
    }
}

void telProgramList::doubleClickedSLOT(QTreeWidgetItem *item)
{
    // The Return that closed the editor travels on to its parent, this list, and keyPressEvent()
    // brings it here. The flag swallows that one call, otherwise the editor would open again
    // immediately.
    if (editorClosed_) {
        editorClosed_ = false;
        return;
    }
    if (!item)
        return;
    edited_ = item;
    // The editor is still hidden at this point, so selectionChangedSLOT() ignores the deselection,
    // and the window skips an empty selection.
    item->setSelected(false);
    QRect row = visualItemRect(item);
    // visualItemRect() is relative to the viewport, but the editor is a child of the tree itself,
    // so the viewport's offset is added. Adding the width of column 0 puts the editor over the
    // name.
    int x = viewport()->x() + row.x() + columnWidth(0);
    int y = viewport()->y() + row.top();
    editor_->setGeometry(x, y, columnWidth(1), row.height() + 2);
    // Filling in the old name must not count as typing, or textChangedSLOT() would write it to the
    // row and the record.
    editor_->blockSignals(true);
    editor_->setText(item->text(1));
    editor_->blockSignals(false);
    editor_->show();
    editor_->raise();
    editor_->setFocus();
}

// Writes through with each change of the text, so closing the editor has nothing left to store and
// there is no old name to go back to.
void telProgramList::textChangedSLOT(const QString &text)
{
    if (edited_)
        edited_->setText(1, text);
}

// Ends a rename and makes its row current again. fromReturn arms editorClosed_, which must be set
// just when a Return key event is still on its way to the list.
void telProgramList::closeEditor(bool fromReturn)
{
    if (fromReturn)
        editorClosed_ = true;
    editor_->hide();
    QTreeWidgetItem *item = edited_;
    edited_ = nullptr;
    if (!item)
        return;
    // selected quietly: the program switches once, through the signal
    blockSignals(true);
    setCurrentItem(item);
    item->setSelected(true);
    blockSignals(false);
    setFocus();
    Q_EMIT channelTextChangedSIGNAL(item);
}

void telProgramList::returnPressedSLOT()
{
    closeEditor(true);
}

void telProgramList::leaveEvent(QEvent *event)
{
    if (editor_->isVisible())
        closeEditor(false);
    QTreeWidget::leaveEvent(event);
}

// Selecting another row while the editor is open ends the rename. Unlike closeEditor() it does not
// reselect the renamed row, because the user's new selection has to stand.
void telProgramList::selectionChangedSLOT(QTreeWidgetItem *)
{
    if (!editor_->isVisible() || !edited_)
        return;
    editor_->hide();
    QTreeWidgetItem *item = edited_;
    edited_ = nullptr;
    Q_EMIT channelTextChangedSIGNAL(item);
}

// Called before a tool bar or menu action. Opening the editor deselected the row, so it is
// selected again here, with signals blocked to avoid a program switch.
void telProgramList::endEditing()
{
    if (!editor_->isVisible())
        return;
    editor_->hide();
    if (QTreeWidgetItem *item = edited_) {
        edited_ = nullptr;
        blockSignals(true);
        setCurrentItem(item);
        item->setSelected(true);
        blockSignals(false);
    }
}

void telProgramList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        endEditing();
        if (programMenu_)
            programMenu_->popup(QCursor::pos());
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

// ---- the window ----

telvanChannelWidget::telvanChannelWidget(rcfile *config)
    : QMainWindow(nullptr), config_(config), numberStyle_(config->ol_programnumberstyle)
{
    setWindowTitle(i18n("Program Browser"));
    setWindowIconText(i18n("Program Browser"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("telvan_logo")));
    setMinimumSize(180, 100);
    toolBar_ = addToolBar(QStringLiteral("browser"));
    toolBar_->setMovable(false);
    // An id of -1 stands for a separator. The lambda copies the id, since the loop variable is
    // gone by the time a button is pressed.
    const struct {
        int id;
        const char *icon, *tip;
    } buttons[] = {{kAdd, "document-new", I18N_NOOP("add new program")},
                   {kEdit, "document-edit", I18N_NOOP("edit this program")},
                   {kCut, "edit-cut", I18N_NOOP("cut this program")},
                   {-1, nullptr, nullptr},
                   {kUp, "go-up", I18N_NOOP("move up")},
                   {kDown, "go-down", I18N_NOOP("move down")},
                   {-1, nullptr, nullptr},
                   {kClose, "edit-delete", I18N_NOOP("close program browser")}};
    for (const auto &b : buttons) {
        if (b.id < 0) {
            toolBar_->addSeparator();
            continue;
        }
        QAction *a = toolBar_->addAction(QIcon::fromTheme(QLatin1String(b.icon)), i18n(b.tip));
        a->setToolTip(i18n(b.tip));
        a->setData(b.id);
        connect(a, &QAction::triggered, this, [this, id = b.id] { buttonsSLOT(id); });
    }
    list_ = new telProgramList(this, "programList");
    setCentralWidget(list_);
    list_->setFocus();
    connect(list_, &telProgramList::channelTextChangedSIGNAL, this,
            &telvanChannelWidget::programSelectedSLOT);
    // The selection is empty after the tree is cleared and while a rename starts; neither may
    // choose a program.
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        QList<QTreeWidgetItem *> selected = list_->selectedItems();
        if (!selected.isEmpty())
            programSelectedSLOT(selected.first());
    });
    KConfigGroup settings = browserGroup();
    if (config_->ol_restore) {
        resize(settings.readEntry("wsize", QSize(210, 260)));
        move(settings.readEntry("xypos", QPoint(0, 0)));
    } else {
        resize(210, 260);
    }
}

telvanChannelWidget::~telvanChannelWidget()
{
    KConfigGroup settings = browserGroup();
    settings.writeEntry("xypos", pos());
    settings.writeEntry("wsize", size());
    settings.sync();
    qDebug("telvanChannelWidget::~telvanChannelWidget");
}

QAction *telvanChannelWidget::button(int id) const
{
    // Separators must be skipped: their empty data converts to 0, which is the id of kAdd.
    for (QAction *a : toolBar_->actions())
        if (!a->isSeparator() && a->data().toInt() == id)
            return a;
    return nullptr;
}

void telvanChannelWidget::setProgramMenu(QMenu *menu)
{
    list_->setProgramMenu(menu);
}

// Renumbers the records from 1 in list order and makes new rows. Reading with at(i) moves the
// list's current position, so callers save it or set it again afterwards.
void telvanChannelWidget::rebuild()
{
    rebuilding_ = true;
    list_->clear();
    if (channels_)
        for (int i = 0; i < channels_->count(); i++) {
            channel *c = channels_->at(i);
            c->number = i + 1;
            new telProgramItem(list_, c, numberStyle_);
        }
    rebuilding_ = false;
}

// Finds the row by its record, because the tree is sorted by its first column and a row's place
// need not equal the list index. Unless rebuilding_ is set, a changed selection here leads to
// programSelectedSLOT() and its signal.
void telvanChannelWidget::selectRow(int index)
{
    if (!channels_)
        return;
    channel *c = channels_->at(index);
    for (int i = 0; c && i < list_->topLevelItemCount(); i++) {
        auto *row = static_cast<telProgramItem *>(list_->topLevelItem(i));
        if (row->record() != c)
            continue;
        list_->setCurrentItem(row);
        row->setSelected(true);
        list_->scrollToItem(row);
        return;
    }
}

void telvanChannelWidget::newChannelListSLOT(ChannelList *list)
{
    if (!list)
        return;
    channels_ = list;
    if (list->isEmpty()) {
        // the rows would point at records that are gone
        rebuilding_ = true;
        list_->clear();
        rebuilding_ = false;
        return;
    }
    // Read before rebuild() moves the position. It is restored before selectRow() and again after
    // it, because the slots run by the selection may move it too.
    int current = list->at();
    rebuild();
    channels_->at(current);
    selectRow(current);
    channels_->at(current);
}

void telvanChannelWidget::activeChannelChangedSLOT()
{
    if (rebuilding_ || !channels_)
        return;
    int current = channels_->at();
    selectRow(current);
    channels_->at(current);
}

void telvanChannelWidget::toggleVisibilitySLOT(QPoint *at)
{
    if (isVisible()) {
        hide();
        return;
    }
    if (at)
        move(*at);
    show();
}

void telvanChannelWidget::buttonsSLOT(int id)
{
    // The edited row becomes current again first, so the action does not run with an open editor.
    list_->endEditing();
    switch (id) {
    case kAdd:
        Q_EMIT addChannelSIGNAL();
        break;
    case kEdit:
        Q_EMIT editChannelSIGNAL();
        break;
    case kCut:
        Q_EMIT deleteChannelSIGNAL();
        break;
    case kClose:
        toggleVisibilitySLOT(nullptr);
        break;
    case kUp:
        // Moving the first program up asks for index -1 and moving the last one down asks for
        // count(); moveItemSLOT() ignores both.
        if (channels_)
            moveItemSLOT(channels_->at(), channels_->at() - 1);
        break;
    case kDown:
        if (channels_)
            moveItemSLOT(channels_->at(), channels_->at() + 1);
        break;
    default:
        qFatal("main: nonexisting button number");
    }
}

void telvanChannelWidget::programSelectedSLOT(QTreeWidgetItem *item)
{
    if (rebuilding_ || !channels_ || !item)
        return;
    int index = channels_->find(static_cast<telProgramItem *>(item)->record());
    if (index < 0)
        return;
    // The signal has no argument, so the position must be set before it is emitted.
    channels_->at(index);
    Q_EMIT channelSelectedSIGNAL();
}

void telvanChannelWidget::channelEditEmitSLOT()
{
    if (!rebuilding_)
        Q_EMIT editChannelSIGNAL();
}

// Both indexes must lie between -1 and n, and the two ends are ignored. The target is the record's
// final index: in A B C D, moving 1 to 2 removes B, leaving A C D, and inserts it at 2 for A C B
// D.
void telvanChannelWidget::moveItemSLOT(int from, int to)
{
    if (!channels_)
        return;
    const int n = channels_->count();
    if (from == to || from == -1 || to == -1 || from == n || to == n)
        return;
    rebuilding_ = true;
    // The record changes places; the list keeps owning it.
    bool owns = channels_->autoDelete();
    // With auto-delete on, remove() would destroy the record that is about to be inserted again.
    channels_->setAutoDelete(false);
    channel *c = channels_->at(from);
    channels_->remove(from);
    channels_->insert(to, c);
    channels_->setAutoDelete(owns);
    rebuilding_ = false;
    rebuild();
    channels_->at(to);
    // rebuild() has cleared the flag, so it is set again to keep selectRow() quiet. The move is
    // then announced once, by the signal at the end.
    rebuilding_ = true;
    selectRow(to);
    rebuilding_ = false;
    channels_->at(to);
    Q_EMIT channelSelectedSIGNAL();
}

void telvanChannelWidget::hideEvent(QHideEvent *event)
{
    qDebug("telvanChannelWidget::hideEvent");
    QMainWindow::hideEvent(event);
    Q_EMIT popDown();
}
