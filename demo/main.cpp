// The monitor connected to a simulated controller: the simulator runs beside it on a
// pseudo-terminal that the port list shows, and the settings file beside this program picks that
// port and connects at start, so the count is live the moment the window appears.

#include "app/Startup.h"
#include "demo/SimulatedController.h"
#include "demo/TerminalCommands.h"
#include "platform/PortEnumeration.h"
#include "platform/TIniFile.h"

#include <QApplication>
#include <QComboBox>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

namespace {

const char* const usage =
    "Usage: reeltally-demo [SIMULATOR OPTION]...\n"
    "Runs the REELTALLY monitor connected to a simulated controller. The options go to the\n"
    "simulator (see reeltally-sim --help), for example --rate 50, --garbage or --split.\n"
    "Its line monitor, every command the monitor sends, is shown on standard error.\n";

bool asksForHelp(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// The port list names ports as the serial component opens them: relative to /dev.
QString listedName(const QString& path)
{
    const QString devices = QStringLiteral("/dev/");
    return path.startsWith(devices) ? path.mid(devices.size()) : path;
}

void listBesideTheSystemsPorts(const QString& port)
{
    setPortSource([port]() -> std::optional<QStringList> {
        QStringList names = systemPortNames().value_or(QStringList());
        if (!names.contains(port))
            names << port;
        return names;
    });
}

// The index is the port's place in the list as the settings window will build it.
void connectAtStartTo(const QString& port)
{
    QComboBox list;
    enumeratePorts(list);
    TIniFile settings(iniFileNameFor(QCoreApplication::applicationFilePath()));
    const QString section = QStringLiteral("Communication");
    settings.WriteInteger(section, QStringLiteral("COMPortNo"), list.findText(port));
    settings.WriteString(section, QStringLiteral("AutoConnect"), QStringLiteral("1"));
}

} // namespace

int main(int argc, char* argv[])
{
    if (asksForHelp(argc, argv)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!hasDisplay()) {
        std::fputs("reeltally-demo: no display to show the windows on (DISPLAY, WAYLAND_DISPLAY\n"
                   "and QT_QPA_PLATFORM are unset). Run it from a desktop session, or under a\n"
                   "virtual X server:\n"
                   "  xvfb-run -a -s '-screen 0 1280x800x24 -dpi 96' make demo\n",
                   stderr);
        return 1;
    }
    sendWindowContentsOverTheDisplayConnection();
    QApplication application(argc, argv);

    std::optional<SimulatedController> controller;
    try {
        controller.emplace(QApplication::arguments().mid(1));
        const QString port = listedName(controller->linePath());
        listBesideTheSystemsPorts(port);
        connectAtStartTo(port);
        std::fprintf(stderr,
                     "reeltally-demo: the monitor connects to the simulated controller on %s,\n"
                     "listed as %s in the settings window.\n",
                     qPrintable(controller->linePath()), qPrintable(port));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "reeltally-demo: %s\n", error.what());
        return 1;
    }

    std::optional<TerminalCommands> commands;
    if (TerminalCommands::available()) {
        commands.emplace(*controller);
        std::fputs("Type here to try the watchdog:\n", stderr);
        std::fputs(TerminalCommands::help(), stderr);
    }
    std::fputs("The simulator's line monitor follows: every command the monitor sends.\n", stderr);
    return runMonitor();
}
