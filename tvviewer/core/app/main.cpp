// telvan, the TV viewer: the command line, the one instance on the session
// bus ("org.kde.telvan"), the remote interface, the event loop.
#include "messages.h"
#include "telvaniface.h"
#include "tvapplication.h"

#include <KAboutData>
#include <KDBusService>
#include <KLocalizedString>
#include <QCommandLineParser>
#include <cstdio>
#include <cstdlib>

namespace msg = telvan_msg;

namespace
{

// Every qDebug, qWarning and similar call in the program ends up here once main has installed it,
// and goes to stderr as one prefixed line. A fatal message ends the process with status 1; without
// that exit Qt would abort the program when the handler returns.
void telvanMessageOutput(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Held in a named array because constData() points into it and has to stay valid until fprintf
    // is done.
    const QByteArray line = text.toLocal8Bit();
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        std::fprintf(stderr, "%s%s\n", msg::debug_prefix, line.constData());
        break;
    case QtWarningMsg:
    case QtCriticalMsg:
        std::fprintf(stderr, "%s%s\n", msg::warning_prefix, line.constData());
        break;
    case QtFatalMsg:
        std::fprintf(stderr, "%s%s\n", msg::fatal_prefix, line.constData());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // 1.
    qInstallMessageHandler(telvanMessageOutput);
    // 3. Qt 5 always draws with the display's full colour depth: there is
    // no colour mode to choose.
    TVApplication app(argc, argv);
    // Has to come before the i18n calls below, or their texts would not be looked up in telvan's
    // catalogue.
    KLocalizedString::setApplicationDomain("telvan");

    // 2.
    KAboutData about(QStringLiteral("telvan"), i18n("Telvan"), QLatin1String(msg::version),
                     i18n("A TV viewer for Video4Linux cards"), KAboutLicense::GPL,
                     i18n("(c) 2002 Merovia Linux"));
    // Also sets the application's name and domain in Qt, from which KDBusService further down
    // builds the bus name, so it must run before the service is created.
    KAboutData::setApplicationData(about);
    QCommandLineParser parser;
    const struct {
        const char *shortName, *longName, *help, *valueName, *defaultValue;
    } options[] = {
        {"b", "bpp", "color depth of the display is <pits per pixel>", "pits per pixel", nullptr},
        {"p", "palette", "force used palette for display to <id>", "id", nullptr},
        {"s", "shift", "shift frame buffer (TV image) by <int> bytes", "int", nullptr},
        {"r", "refresh", "set refresh mode to <mode>", "mode", nullptr},
        {"d", "device", "use device <dev> as video4linux device", "dev", "/dev/video0"},
        {"x", "noxfree", "disable XFree extentions (VidMode, DGA, DV)", nullptr, nullptr},
        {"u", "usexv", "Use Xv extension if available", nullptr, nullptr},
    };
    for (const auto &o : options) {
        QCommandLineOption option({QLatin1String(o.shortName), QLatin1String(o.longName)},
                                  i18n(o.help));
        // An option without a value name is a plain switch: "-x" takes no argument, while "-d"
        // does.
        if (o.valueName)
            option.setValueName(QLatin1String(o.valueName));
        if (o.defaultValue)
            option.setDefaultValue(QLatin1String(o.defaultValue));
        parser.addOption(option);
    }
    about.setupCommandLine(&parser);
    // Ends the process itself after --help, --version or an unknown option, so nothing below runs
    // then.
    parser.process(app);
    about.processCommandLine(&parser);

    // A second start hands over to the first and ends here.
    KDBusService service(KDBusService::Unique);

    TelvanCommandLine commandLine;
    // The numbers travel as text; the main window converts and checks them, and an option left out
    // arrives as an empty string.
    commandLine.bpp = parser.value(QStringLiteral("bpp"));
    commandLine.palette = parser.value(QStringLiteral("palette"));
    commandLine.shift = parser.value(QStringLiteral("shift"));
    commandLine.device = parser.value(QStringLiteral("device"));
    // The switch is negative and the field positive: xfree is true unless -x was given.
    commandLine.xfree = !parser.isSet(QStringLiteral("noxfree"));
    commandLine.usexv = parser.isSet(QStringLiteral("usexv"));

    // 4.-5.
    app.setUp(commandLine);
    registerTelvanIface(app.mainWindow(), app.mainWindow());

    // 6.
    return app.exec();
}
