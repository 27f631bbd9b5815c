// Feeds arbitrary bytes to the settings file reader and writer as the program's settings file:
// reading the program's keys must give a value or the default, and a write must read back as
// written, leave the other key alone and, repeated, change nothing more.
#include "platform/TIniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

const QString section = QStringLiteral("Communication");
const QString portKey = QStringLiteral("COMPortNo");
const QString autoConnectKey = QStringLiteral("AutoConnect");

// On a memory file system when there is one: every write reaches the disk at once.
const QTemporaryDir& scratch()
{
    static const QTemporaryDir dir((QDir(QStringLiteral("/dev/shm")).exists()
                                        ? QStringLiteral("/dev/shm")
                                        : QDir::tempPath()) +
                                   QStringLiteral("/settings-fuzz-XXXXXX"));
    return dir;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = scratch().filePath(QStringLiteral("reeltally.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TIniFile settings(path);
    (void)settings.ReadInteger(section, portKey, -1);
    const QString autoConnect = settings.ReadString(section, autoConnectKey, QStringLiteral("0"));

    settings.WriteInteger(section, portKey, 3);
    if (settings.ReadInteger(section, portKey, -1) != 3 ||
        settings.ReadString(section, autoConnectKey, QStringLiteral("0")) != autoConnect)
        std::abort();
    const QByteArray written = contents(path);
    settings.WriteInteger(section, portKey, 3);
    if (contents(path) != written)
        std::abort();
    return 0;
}
