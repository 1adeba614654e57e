// Loads the init module as the desktop does, in an application object,
// calls init_xmlrpcd and says whether the XML-RPC service then owns its bus
// name ("owned=1"); with a second argument (the service's port file) it also
// asks the service "ping" through python3's xmlrpc.client ("answer=...").
// At the end it shuts down the desktop launcher it may have started.
//   rpcstart_loader MODULE [PORT_FILE]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include <cstdio>
#include <dlfcn.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    void *module = dlopen(argv[1], RTLD_NOW);
    if (!module) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto init = reinterpret_cast<void (*)()>(dlsym(module, "init_xmlrpcd"));
    if (!init)
        return 2;
    init();

    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    bool owned = bus->isServiceRegistered(QStringLiteral("org.kde.kxmlrpcd"));
    std::printf("owned=%d\n", owned ? 1 : 0);
    if (owned && argc > 2) {
        QProcess peer;
        peer.start(QStringLiteral("python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import sys, xmlrpc.client\n"
                                   "port = open(sys.argv[1]).read().strip()\n"
                                   "print(xmlrpc.client.ServerProxy('http://127.0.0.1:%s/' % "
                                   "port).ping())"),
                    QString::fromLocal8Bit(argv[2])});
        peer.waitForFinished(20000);
        std::printf("answer=%s\n", peer.readAllStandardOutput().trimmed().constData());
    }
    if (bus->isServiceRegistered(QStringLiteral("org.kde.klauncher5")))
        QProcess::execute(QStringLiteral("kdeinit5_shutdown"), {});
    std::fflush(stdout);
    return 0;
}
