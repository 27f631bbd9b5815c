#include "platform/TIniFile.h"

#include "platform/Exceptions.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

QString sectionOf(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')))
        return trimmed.mid(1, trimmed.size() - 2).trimmed();
    return {};
}

bool isSection(const QString& line) { return line.trimmed().startsWith(QLatin1Char('[')); }

QString keyOf(const QString& line)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    return equals < 0 ? QString() : line.left(equals).trimmed();
}

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
}

} // namespace

TIniFile::TIniFile(QString path)
    : path_(std::move(path))
{
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& fallback) const
{
    bool inSection = false;
    for (QString line : readLines(path_)) {
        line.remove(QLatin1Char('\r'));
        if (isSection(line)) {
            inSection = sectionOf(line).compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inSection && keyOf(line).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    }
    return fallback;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int fallback) const
{
    QString text = ReadString(section, key, QString());
    bool ok = false;
    int value = 0;
    if (text.startsWith(QLatin1Char('$')))
        value = text.mid(1).toInt(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : fallback;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    QStringList lines = readLines(path_);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    const QString entry = key + QLatin1Char('=') + value;
    qsizetype sectionAt = -1;
    qsizetype insertAt = -1;
    bool written = false;
    for (qsizetype i = 0; i < lines.size() && !written; ++i) {
        const QString& line = lines[i];
        if (isSection(line)) {
            if (sectionAt >= 0)
                break;
            if (sectionOf(line).compare(section, Qt::CaseInsensitive) == 0) {
                sectionAt = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionAt < 0)
            continue;
        if (keyOf(line).compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = entry;
            written = true;
        } else if (!line.trimmed().isEmpty()) {
            insertAt = i + 1;
        }
    }
    if (!written) {
        if (sectionAt < 0) {
            lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
        } else {
            lines.insert(insertAt, entry);
        }
    }

    QSaveFile file(path_);
    const QByteArray content = (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toLocal8Bit();
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(path_));
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}
