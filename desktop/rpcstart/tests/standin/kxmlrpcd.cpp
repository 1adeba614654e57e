// A stand-in for the desktop's XML-RPC service, which is not ours: it logs
// each start with its arguments (KXMLRPCD_LOG), listens on a loopback port
// that it writes to KXMLRPCD_PORT_FILE, takes its bus name once it can
// answer, and answers "ping" with "pong".  It ends when the session bus goes.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace
{

QByteArray response(const QByteArray &request)
{
    static const QRegularExpression method("<methodName>\\s*([^<]*?)\\s*</methodName>");
    auto match = method.match(QString::fromUtf8(request));
    QByteArray body;
    if (match.hasMatch() && match.captured(1) == QLatin1String("ping"))
        body = "<?xml version=\"1.0\"?>\n<methodResponse><params><param><value><string>pong"
               "</string></value></param></params></methodResponse>\n";
    else
        body = "<?xml version=\"1.0\"?>\n<methodResponse><fault><value><struct><member><name>"
               "faultCode</name><value><int>1</int></value></member><member><name>faultString"
               "</name><value><string>no such method</string></value></member></struct></value>"
               "</fault></methodResponse>\n";
    return "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Answers one request once its headers and Content-Length bytes are in.
void serve(QTcpSocket *peer)
{
    auto buffer = new QByteArray;
    QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, buffer] {
        *buffer += peer->readAll();
        int end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        static const QRegularExpression length("(?i)content-length:\\s*(\\d+)");
        auto match = length.match(QString::fromLatin1(buffer->left(end)));
        int wanted = match.hasMatch() ? match.captured(1).toInt() : 0;
        if (buffer->size() - end - 4 < wanted)
            return;
        peer->write(response(buffer->mid(end + 4, wanted)));
        peer->disconnectFromHost();
    });
    QObject::connect(peer, &QTcpSocket::disconnected, peer, [peer, buffer] {
        delete buffer;
        peer->deleteLater();
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    QFile log(qEnvironmentVariable("KXMLRPCD_LOG"));
    if (log.open(QIODevice::Append)) {
        QStringList words = {QStringLiteral("start")};
        words += app.arguments().mid(1);
        log.write(words.join(QLatin1Char(' ')).toUtf8() + "\n");
        log.close();
    }

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        while (QTcpSocket *peer = server.nextPendingConnection())
            serve(peer);
    });
    QFile port(qEnvironmentVariable("KXMLRPCD_PORT_FILE"));
    if (port.open(QIODevice::WriteOnly)) {
        port.write(QByteArray::number(server.serverPort()) + "\n");
        port.close();
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerService(QStringLiteral("org.kde.kxmlrpcd")))
        return 1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!QDBusConnection::sessionBus().isConnected())
            app.quit();
    });
    watch.start(100);
    return app.exec();
}
