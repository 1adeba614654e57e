#include "kde2dockwidget.h"

#include <QIcon>
#include <QMenu>
#include <QWidget>

KDE2DockWidget::KDE2DockWidget(QWidget *master, const char *name)
    : KStatusNotifierItem(master), master_(master)
{
    setObjectName(QLatin1String(name));
    setCategory(KStatusNotifierItem::ApplicationStatus);
    setTitle(QStringLiteral("Telvan"));
    setIconByPixmap(QIcon(QStringLiteral(":/telvan/telvan_24x24.png")));
    // activating the item shows and hides the master window
    setAssociatedWidget(master);
    contextMenu()->addAction(QStringLiteral("&Channels..."), this, &KDE2DockWidget::channels);
    contextMenu()->addAction(QStringLiteral("&Fullscreen"), this, &KDE2DockWidget::fullScreen);
    show();
}

void KDE2DockWidget::hide()
{
    setStatus(KStatusNotifierItem::Passive);
}

void KDE2DockWidget::show()
{
    setStatus(KStatusNotifierItem::Active);
}

void KDE2DockWidget::toggle_window_state() {}

void KDE2DockWidget::fullScreen()
{
    Q_EMIT fullScreenRequest();
}

void KDE2DockWidget::channels()
{
    Q_EMIT channelsRequest();
}

// A tray item has no size of its own: docking makes it active and notes it.
void KDE2DockWidget::dock()
{
    if (docked)
        return;
    show();
    docked = true;
}

void KDE2DockWidget::undock()
{
    docked = false;
}

void KDE2DockWidget::emit_quit() {}
