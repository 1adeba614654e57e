// The window's actions in its action collection, the two action lists, the
// XML GUI (telvanui.rc, a resource), the channel-number display on the tool
// bar and the TV screen's context menu.
#include "telvanmainwidget.h"

#include "mixer.h"
#include "rcfile.h"

#include <KActionCollection>
#include <KActionMenu>
#include <KEditToolBar>
#include <KLocalizedString>
#include <KSelectAction>
#include <KShortcutsDialog>
#include <KStandardAction>
#include <KToggleAction>
#include <KToolBar>
#include <KXMLGUIFactory>
#include <QActionGroup>
#include <QApplication>
#include <QLCDNumber>
#include <QMenu>
#include <QToolButton>

namespace
{

// One row for the add lambda in setupActions(). A null icon or slot skips that step, and an empty
// key means no default shortcut. The toggle flag decides whether a KToggleAction or a plain
// QAction is built, so each static_cast to KToggleAction below depends on a row with true in its
// last field.
struct ActionRow {
    const char *name;
    const char *text;
    const char *icon;
    QKeySequence key;
    const char *slot;
    bool toggle;
};

// The audio modes of the radio actions: name number, text, mode value.
struct AudioModeRow {
    const char *text;
    int mode;
};
// The row number and the mode value are different things: the number goes into the action's name,
// the value into its data. "Language &1" is row 3, so its action is called mode_3 and carries 4.
const AudioModeRow audioModes[] = {
    {"&Autodetection", 0}, {"&Mono", 1},       {"&Stereo (NICAM)", 2},
    {"Language &1", 4},    {"Language &2", 8},
};

// Row for row the same sizes as sizeTable in fullscreen.cpp. The menu hands sizemenuSLOT() only
// the index, so choosing "320 x 240" sends 2 and the table's row 2 gives the width and height. A
// size added or moved here must be added or moved there too.
const char *const sizeItems[] = {"160 x 120", "192 x 144", "320 x 240", "384 x 288",
                                 "400 x 300", "640 x 480", "768 x 576"};

} // namespace

// The order of the steps matters. The actions must be in the collection before createGUI() looks
// them up by name, and the tool-bar buttons, the place for the LCD and the menus copied into the
// context menu exist only once the GUI has been built.
void telvanMainWidget::setupActions()
{
    KActionCollection *actions = actionCollection();
    auto add = [&](const ActionRow &row) -> QAction * {
        QAction *action = row.toggle ? new KToggleAction(i18n(row.text), this)
                                     : new QAction(i18n(row.text), this);
        if (row.icon)
            action->setIcon(QIcon::fromTheme(QLatin1String(row.icon)));
        // The collection name is the key by which the XML file places the action and under which a
        // changed shortcut is stored, so renaming a row breaks both.
        actions->addAction(QLatin1String(row.name), action);
        actions->setDefaultShortcut(action, row.key);
        // Connected to triggered(), which only the user's activation emits. A setChecked() from
        // code therefore updates the check mark without running the slot, and this class relies on
        // that in several places.
        if (row.slot)
            connect(action, SIGNAL(triggered()), this, row.slot);
        return action;
    };
    // Builds a standard action with the window as parent, so it doesn't enter the collection by
    // itself and is added here. A given name replaces the standard one: the Cut action becomes
    // "prog_cut" and works on channels instead of text.
    auto standard = [&](KStandardAction::StandardAction which, const char *slot,
                        const char *name = nullptr) -> QAction * {
        QAction *action = KStandardAction::create(which, this, slot, this);
        if (name)
            actions->addAction(QLatin1String(name), action);
        else
            actions->addAction(action->objectName(), action);
        return action;
    };

    add({"channel_previous", "Previous Channel", "back", Qt::Key_Backspace,
         SLOT(channelPreviousSLOT()), false});
    add({"channels_new", "&New Channels", "filenew", {}, SLOT(newChannelsSLOT()), false});
    add({"channels_open", "&Open Channels...", "fileopen", {}, SLOT(loadChannelsSLOT()), false});
    auto *import = new KActionMenu(i18n("&Import Channels"), this);
    actions->addAction(QStringLiteral("channels_import"), import);
    import->addAction(add(
        {"imp_xtvscreen", "&xtvscreen", nullptr, {}, SLOT(importXTVSCREENChannelsSLOT()), false}));
    add({"channels_save", "&Save Channels", "filesave", {}, SLOT(saveChannelsSLOT()), false});
    add({"channels_save_as",
         "Save Channels &As...",
         nullptr,
         {},
         SLOT(saveChannelsAsSLOT()),
         false});
    // With the collection as parent, a standard action registers itself under its standard name.
    // That is why these direct calls need no addAction().
    KStandardAction::quit(qApp, SLOT(quit()), actions);
    progBrowser_ = static_cast<KToggleAction *>(add(
        {"prog_browser", "&Browser...", "zir_cs", Qt::Key_B, SLOT(toggleChannelBoxSLOT()), true}));
    add({"prog_new", "&New", "filenew", Qt::CTRL | Qt::Key_N, SLOT(addChannelSLOT()), false});
    add({"prog_edit", "&Edit", "edit", Qt::CTRL | Qt::Key_E, SLOT(editChannelSLOT()), false});
    standard(KStandardAction::Cut, SLOT(deleteChannelSLOT()), "prog_cut");
    standard(KStandardAction::Copy, SLOT(copyChannelSLOT()), "prog_copy");
    standard(KStandardAction::Paste, SLOT(pasteChannelSLOT()), "prog_paste");
    add({"prog_wizard", "&Wizard...", "wizard", {}, SLOT(scanChannelsSLOT()), false});
    tvCapture_ = static_cast<KToggleAction *>(add(
        {"tv_capture", "&Capture on", "zir_capture", Qt::Key_C, SLOT(captureToggleSLOT()), true}));
    tvFullScreen_ =
        static_cast<KToggleAction *>(add({"tv_fullscreen", "&Full Screen", "window_fullscreen",
                                          Qt::Key_F, SLOT(toggleFullScreen()), true}));
    // Created without items here, because the XML GUI needs only the action. The sizes are filled
    // in further down from sizeItems.
    tvSetSize_ = new KSelectAction(i18n("S&et Size"), this);
    actions->addAction(QStringLiteral("tv_set_size"), tvSetSize_);
    connect(tvSetSize_, &KSelectAction::indexTriggered, this, &telvanMainWidget::sizemenuSLOT);
    add({"tv_fix_aspect",
         "Fix &Aspect Ratio",
         "zir_transform",
         {},
         SLOT(adjustAspectRatioSLOT()),
         false});
    add({"tv_snapshot", "&Snap Shot", "zir_snapshot", Qt::Key_S, SLOT(screenShotSLOT()), false});
    add({"tv_videoclip", "&Video Clip...", nullptr, Qt::Key_V, SLOT(videoClipSLOT()), false});
    audioMute_ = static_cast<KToggleAction *>(add(
        {"audio_mute", "M&ute Sound", "zir_muteon", Qt::Key_M, SLOT(volMuteChangedSLOT()), true}));
    showMenuBar_ = KStandardAction::showMenubar(this, SLOT(toggleMenuBarSLOT()), actions);
    // The helper returns a plain QAction, so the toggle type is recovered with a checked cast.
    showToolBar_ = qobject_cast<KToggleAction *>(
        standard(KStandardAction::ShowToolbar, SLOT(toggleToolBarSLOT())));
    showStatusBar_ = KStandardAction::showStatusbar(this, SLOT(toggleStatusBarSLOT()), actions);
    hideAll_ = static_cast<KToggleAction *>(
        add({"options_hide_all", "Hide All", nullptr, {}, SLOT(toggleTVonlySLOT()), true}));
    add({"options_always_on_top", "Always On Top", "attach", Qt::CTRL | Qt::Key_A,
         SLOT(alwaysOnTopSLOT()), false});
    KStandardAction::keyBindings(this, SLOT(userKeysConfigSLOT()), actions);
    KStandardAction::configureToolbars(this, SLOT(configureToolbars()), actions);
    KStandardAction::preferences(this, SLOT(setupSLOT()), actions);
    // The standard save-options action is deprecated in KConfigWidgets for
    // want of users, but it is still the standard one, with its text and
    // name; this viewer is one of its users.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    standard(KStandardAction::SaveOptions, SLOT(saveRCSLOT()));
    QT_WARNING_POP
    channelDownAction_ =
        add({"channel_down", "Channel Down", "next", Qt::Key_Down, SLOT(channelUpSLOT()), false});
    channelUpAction_ =
        add({"channel_up", "Channel Up", "previous", Qt::Key_Up, SLOT(channelDownSLOT()), false});
    volDownAction_ =
        add({"audio_vol_down", "Volume Down", "down", Qt::Key_Left, SLOT(volumeDownSLOT()), false});
    volUpAction_ =
        add({"audio_vol_up", "Volume Up", "up", Qt::Key_Right, SLOT(volumeUpSLOT()), false});

    // 1.-2.
    progBrowser_->setChecked(config_->ol_ch_wasvis);
    tvCapture_->setChecked(config_->capture);
    QStringList sizes;
    for (const char *item : sizeItems)
        sizes << QLatin1String(item);
    tvSetSize_->setItems(sizes);

    // 3. one action per mixer device, then a separator
    for (int i = 0; i < mixer::scanDevices(); i++) {
        const char *device = mixer::deviceName(i);
        // The device name is in the local 8-bit encoding, and a null name is shown as an empty
        // one. The number in "mixer_0", "mixer_1" and so on is the device's index in the scan.
        auto *action = new KToggleAction(
            i18n("Mixer ") + QString::fromLocal8Bit(device ? device : "") + QStringLiteral("..."),
            this);
        actions->addAction(QStringLiteral("mixer_%1").arg(i), action);
        connect(action, &QAction::triggered, this, &telvanMainWidget::mixerSLOT);
        mixerActions_.append(action);
    }
    // The separator belongs to the list itself, so it is plugged together with the mixers and
    // doesn't appear when there are none.
    if (!mixerActions_.isEmpty()) {
        auto *separator = new QAction(this);
        separator->setSeparator(true);
        mixerActions_.append(separator);
    }

    // 4. the audio-mode radio actions (their texts untranslated)
    auto *group = new QActionGroup(this);
    group->setObjectName(QStringLiteral("audio_mode"));
    // Exclusive, so checking one mode unchecks the one before it.
    group->setExclusive(true);
    for (int i = 0; i < int(std::size(audioModes)); i++) {
        auto *action = new KToggleAction(QLatin1String(audioModes[i].text), this);
        action->setObjectName(QStringLiteral("mode_%1").arg(i));
        action->setData(audioModes[i].mode);
        action->setActionGroup(group);
        actions->addAction(action->objectName(), action);
        // Connected to toggled(), unlike the other actions, so the slot also runs on a
        // setChecked() from code. A change from one mode to another calls it twice, once for the
        // action being unchecked and once for the one being checked.
        connect(action, &QAction::toggled, this, &telvanMainWidget::setAudioModeSLOT);
        audioModeActions_.append(action);
    }

    // 5.-6. (the resource file lives in this library)
    Q_INIT_RESOURCE(telvanui);
    createGUI(QStringLiteral("telvanui.rc"));
    // Action lists are filled in after createGUI(), at the places the XML file marks with the same
    // names. configureToolbars() has to repeat this each time it rebuilds the GUI.
    if (!mixerActions_.isEmpty())
        plugActionList(QStringLiteral("audio_mixer"), mixerActions_);
    if (!audioModeActions_.isEmpty())
        plugActionList(QStringLiteral("audio_modes"), audioModeActions_);

    // 7. buttons that repeat while held
    for (QAction *action : {channelDownAction_, channelUpAction_, volDownAction_, volUpAction_})
        if (QToolButton *button = getToolBarButton(action))
            button->setAutoRepeat(true);

    // 8. the channel-number display
    lcd_ = new QLCDNumber(2, this);
    lcd_->setObjectName(QStringLiteral("LCD"));
    lcd_->setMinimumSize(1, 1);
    lcd_->setMaximumSize(99, 99);
    lcd_->setSmallDecimalPoint(false);
    lcd_->setMode(QLCDNumber::Dec);
    lcd_->setSegmentStyle(QLCDNumber::Flat);
    lcd_->setFrameShape(QFrame::NoFrame);
    // Fixes both the minimum and the maximum width at 22, which overrides the widths set above.
    // Only the height stays free between 1 and 99.
    lcd_->setFixedWidth(22);
    QPalette palette = lcd_->palette();
    // One row per palette role with its colour for the active, disabled and inactive group. Flat
    // segments are drawn in WindowText, so the first row is the colour of the digits. The values
    // carry no alpha, which QColor's QRgb constructor ignores, so the colours are opaque.
    const struct {
        QPalette::ColorRole role;
        QRgb active, disabled, inactive;
    } colours[] = {
        {QPalette::WindowText, 0x8EC25B, 0x808080, 0x8EC25B},
        {QPalette::Button, 0x000000, 0xC0C0C0, 0xC0C0C0},
        {QPalette::Light, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
        {QPalette::Dark, 0x606060, 0x606060, 0x606060},
        {QPalette::Mid, 0xA4A0A0, 0xA4A0A0, 0xA4A0A0},
        {QPalette::Text, 0xFFFFFF, 0x808080, 0x000000},
        {QPalette::Base, 0xFFFFFF, 0xC0C0C0, 0xFFFFFF},
    };
    for (const auto &c : colours) {
        palette.setColor(QPalette::Active, c.role, QColor(c.active));
        palette.setColor(QPalette::Disabled, c.role, QColor(c.disabled));
        palette.setColor(QPalette::Inactive, c.role, QColor(c.inactive));
    }
    lcd_->setPalette(palette);
    KToolBar *bar = toolBar(QStringLiteral("mainToolBar"));
    QList<QAction *> onBar = bar->actions();
    // Puts the display before the third action, making it the third item of the bar. With two
    // actions or fewer there is nothing to insert before and it goes to the end.
    QAction *lcdAction =
        onBar.size() > 2 ? bar->insertWidget(onBar.at(2), lcd_) : bar->addWidget(lcd_);
    lcdAction->setObjectName(QStringLiteral("LCD"));

    // 9. the context menu of the TV screen
    popup_ = new QMenu();
    popup_->setTitle(i18n("Telvan"));
    popup_->addSection(i18n("Telvan"));
    const struct {
        const char *text, *container;
    } submenus[] = {{"File", "file"},
                    {"Program", "prog"},
                    {"Television", "tv"},
                    {"Audio", "audio"},
                    {"Settings", "settings"}};
    // The submenus show the very same QAction objects as the menu bar, so check marks and enabled
    // states agree without further work. The actions are copied once, at this moment, so the
    // action lists must already be plugged. A container that doesn't exist leaves its submenu
    // empty.
    for (const auto &submenu : submenus) {
        QMenu *menu = popup_->addMenu(i18n(submenu.text));
        if (QWidget *container = guiFactory()->container(QLatin1String(submenu.container), this))
            menu->addActions(container->actions());
    }
}

// Returns null when the bar doesn't exist, when the action isn't on it, or when the action is
// shown by some other kind of widget. Callers have to test the result.
QToolButton *telvanMainWidget::getToolBarButton(QAction *action)
{
    Q_ASSERT(action);
    // Looked up with findChild() because toolBar() would create a missing bar, and a query should
    // not do that.
    KToolBar *bar = findChild<KToolBar *>(QStringLiteral("mainToolBar"));
    if (!bar)
        return nullptr;
    return qobject_cast<QToolButton *>(bar->widgetForAction(action));
}

void telvanMainWidget::userKeysConfigSLOT()
{
    // Single letters must be allowed here, since the defaults include plain B, C, F, M, S and V.
    KShortcutsDialog dialog(KShortcutsEditor::AllActions, KShortcutsEditor::LetterShortcutsAllowed);
    dialog.addCollection(actionCollection());
    dialog.configure(true);
}

void telvanMainWidget::configureToolbars()
{
    KEditToolBar editor(guiFactory(), this);
    // The signal comes whenever the user applies a new layout, possibly more than once while the
    // editor is open. Each createGUI() rebuilds the menus and bars without the action lists, so
    // both have to be plugged again or the mixers and audio modes would vanish from the menus.
    connect(&editor, &KEditToolBar::newToolBarConfig, this, [this] {
        createGUI(QStringLiteral("telvanui.rc"));
        if (!mixerActions_.isEmpty())
            plugActionList(QStringLiteral("audio_mixer"), mixerActions_);
        if (!audioModeActions_.isEmpty())
            plugActionList(QStringLiteral("audio_modes"), audioModeActions_);
    });
    editor.exec();
}
