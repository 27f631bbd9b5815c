#include "platform/PortEnumeration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

// Qt's own files and directories, not the standard library's: std::filesystem and the file
// streams bring their locale and path code into memory, about 700 kB of the program's 33 MB.

namespace {

const QString devices = QStringLiteral("/dev");
const QString terminalClass = QStringLiteral("/sys/class/tty");

// Every name in a folder, links and device nodes too.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
}

// A terminal is a serial port when a device stands behind it: a UART or a USB adapter. The serial
// core also lists the UART slots its driver reserved, with type 0 where no UART answered.
bool isSerialPort(const QString& terminal)
{
    if (!QFileInfo::exists(terminal + QStringLiteral("/device")))
        return false;
    QFile typeFile(terminal + QStringLiteral("/type"));
    bool isNumber = false;
    const int uartType =
        typeFile.open(QIODevice::ReadOnly) ? typeFile.readAll().trimmed().toInt(&isNumber) : 0;
    return !isNumber || uartType != 0;
}

// Virtual ports (socat's, the simulator's) are links directly in /dev to a pseudo-terminal such
// as /dev/pts/3. Only the link's own target counts: /dev/stdin and its kind reach a terminal
// through /proc and are no ports.
bool isLinkToPseudoTerminal(const QString& path)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    if (length <= 0 || length == ssize_t(sizeof target))
        return false;
    const QString pseudoTerminal = QDir::cleanPath(
        QDir(devices).absoluteFilePath(QFile::decodeName(QByteArray(target, length))));
    const QFileInfo place(pseudoTerminal);
    const QString number = place.fileName();
    struct stat status {};
    return place.path() == devices + QStringLiteral("/pts") && !number.isEmpty() &&
           std::all_of(number.begin(), number.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }) &&
           ::stat(QFile::encodeName(pseudoTerminal).constData(), &status) == 0 &&
           S_ISCHR(status.st_mode);
}

} // namespace

QStringList serialPortsIn(const QString& terminals, const QString& deviceNodes)
{
    QStringList names;
    for (const QString& name : namesIn(terminals))
        if (isSerialPort(terminals + QLatin1Char('/') + name) &&
            QFileInfo::exists(deviceNodes + QLatin1Char('/') + name))
            names << name;
    return names;
}

std::optional<QStringList> systemPortNames()
{
    QStringList names = serialPortsIn(terminalClass, devices);
    for (const QString& name : namesIn(devices))
        if (isLinkToPseudoTerminal(devices + QLatin1Char('/') + name))
            names << name;
    return names;
}
