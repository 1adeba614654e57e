// rpcstartmod: the desktop's init module that starts the XML-RPC service
// (kxmlrpcd) at log-in when the user's kxmlrpcdrc asks for it.  The desktop
// loads the library and calls init_xmlrpcd once, in its own application
// object; only that function leaves the library.
#include <KConfig>
#include <KConfigGroup>
#include <KToolInvocation>

#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace
{

// "StartServer" as a boolean; a value that is no boolean reads as false.
bool start_server(const KConfigGroup &general)
{
    const QString value = general.readEntry("StartServer", QString()).trimmed().toLower();
    return value == QLatin1String("true") || value == QLatin1String("on") ||
           value == QLatin1String("yes") || value == QLatin1String("1");
}

} // namespace

extern "C" Q_DECL_EXPORT void init_xmlrpcd()
{
    // Read only: the object is never synced, so the file is never written.
    KConfig config(QStringLiteral("kxmlrpcdrc"), KConfig::NoGlobals,
                   QStandardPaths::GenericConfigLocation);
    if (!start_server(config.group("General")))
        return;
    // The service is started through the desktop's launcher, which waits
    // until it owns its bus name.  KService marks this call deprecated but
    // offers nothing else that starts a service by its desktop entry and
    // waits for it on the bus.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    KToolInvocation::startServiceByDesktopName(QStringLiteral("kxmlrpcd"), QStringList(), nullptr,
                                               nullptr, nullptr, QByteArray(), false);
    QT_WARNING_POP
}
