#include "platform/TIniFile.h"

#include "platform/Exceptions.h"
#include "platform/SettingsFolder.h"
#include "platform/SysUtils.h"
#include "platform/TrustedPath.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr qsizetype maxLineLength = qsizetype(64) * 1024;

// Reads a file line by line, each line with its line ending. A line longer than maxLineLength
// comes in pieces, none of which is whole. Reads in blocks of its own: QFile's readLine goes to
// the system for each byte.
class LineReader {
public:
    explicit LineReader(QIODevice& device)
        : device_(device)
    {
    }

    bool next()
    {
        while (true) {
            const qsizetype end = buffer_.indexOf('\n', start_);
            const qsizetype available = buffer_.size() - start_;
            if (end >= 0 && end - start_ < maxLineLength)
                return take(end - start_ + 1, true);
            if (available >= maxLineLength)
                return take(maxLineLength, false);
            buffer_.remove(0, start_);
            start_ = 0;
            const QByteArray block = device_.read(maxLineLength);
            if (block.isEmpty())
                return !buffer_.isEmpty() && take(buffer_.size(), true);
            buffer_ += block;
        }
    }

    const QByteArray& piece() const { return piece_; }
    bool whole() const { return whole_; }

private:
    // ended: the piece ends its line, with a line break or at the end of the file.
    bool take(qsizetype length, bool ended)
    {
        piece_ = buffer_.mid(start_, length);
        start_ += length;
        whole_ = !continued_ && ended;
        continued_ = !ended;
        return true;
    }

    QIODevice& device_;
    QByteArray buffer_;
    qsizetype start_ = 0;
    QByteArray piece_;
    bool whole_ = false;
    bool continued_ = false;
};

struct Line {
    enum class Kind { Other, Section, Key };
    Kind kind = Kind::Other;
    QByteArray name;
    QByteArray value;
};

// The profile functions drop one pair of quotes around a value.
QByteArray unquoted(const QByteArray& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

Line parse(const QByteArray& text)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.startsWith('[')) {
        const qsizetype close = trimmed.indexOf(']');
        return {Line::Kind::Section, trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed(), {}};
    }
    const qsizetype equals = text.indexOf('=');
    if (equals < 0)
        return {};
    return {Line::Kind::Key, text.left(equals).trimmed(), unquoted(text.mid(equals + 1).trimmed())};
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray lineEndingOf(const QByteArray& piece)
{
    if (piece.endsWith("\r\n"))
        return "\r\n";
    return piece.endsWith('\n') ? "\n" : "";
}

// Copies the file through to its replacement, setting the key in the first matching section. A
// new key goes after the section's last line that is not blank; a new section goes at the end.
class KeyWriter {
public:
    KeyWriter(QIODevice& target, const QByteArray& section, const QByteArray& key,
              const QByteArray& value)
        : target_(target)
        , section_(section)
        , key_(key)
        , entry_(key + '=' + value)
    {
    }

    void copy(const LineReader& line)
    {
        if (lineEnding_.isEmpty())
            lineEnding_ = lineEndingOf(line.piece());
        if (state_ == State::Inside && line.whole())
            copyInside(line.piece());
        else if (state_ == State::Inside) {
            flushBlankLines();
            write(line.piece());
        } else {
            if (state_ == State::Before && line.whole()) {
                const Line parsed = parse(line.piece());
                if (parsed.kind == Line::Kind::Section && sameName(parsed.name, section_))
                    state_ = State::Inside;
            }
            write(line.piece());
        }
    }

    void finish()
    {
        if (state_ == State::Done)
            return;
        if (state_ == State::Before)
            writeLine('[' + section_ + ']');
        writeLine(entry_);
        flushBlankLines();
    }

private:
    enum class State { Before, Inside, Done };

    void copyInside(const QByteArray& piece)
    {
        const Line parsed = parse(piece);
        if (parsed.kind == Line::Kind::Key && sameName(parsed.name, key_)) {
            flushBlankLines();
            write(entry_ + lineEndingOf(piece));
            state_ = State::Done;
        } else if (parsed.kind == Line::Kind::Section) {
            writeLine(entry_);
            flushBlankLines();
            write(piece);
            state_ = State::Done;
        } else if (piece.trimmed().isEmpty() && blankLines_.size() < maxLineLength) {
            blankLines_ += piece;
        } else {
            flushBlankLines();
            write(piece);
        }
    }

    void flushBlankLines()
    {
        write(blankLines_);
        blankLines_.clear();
    }

    void writeLine(const QByteArray& text)
    {
        const QByteArray ending = lineEnding_.isEmpty() ? QByteArray("\r\n") : lineEnding_;
        if (!lastWritten_.isEmpty() && !lastWritten_.endsWith('\n'))
            write(ending);
        write(text + ending);
    }

    void write(const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return;
        target_.write(bytes);
        lastWritten_ = bytes.right(1);
    }

    QIODevice& target_;
    QByteArray section_;
    QByteArray key_;
    QByteArray entry_;
    State state_ = State::Before;
    QByteArray blankLines_;
    QByteArray lineEnding_;
    QByteArray lastWritten_;
};

// The file reads through the descriptor, which stays open until the descriptor goes.
bool openForReading(const TrustedPath& path, FileDescriptor& descriptor, QFile& file)
{
    descriptor = path.openForReading();
    return descriptor.isOpen() &&
           file.open(descriptor.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
}

} // namespace

QString iniFileNameFor(const QString& executablePath)
{
    const QFileInfo executable(executablePath);
    const QString name = executable.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    return settingsFolderFor(executable.absolutePath()) + QLatin1Char('/') + stem +
           QStringLiteral(".ini");
}

TIniFile::TIniFile(QString path)
    : path_(std::move(path))
{
}

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& fallback) const
{
    const auto settings = TrustedPath::resolve(path_.toStdString());
    FileDescriptor descriptor;
    QFile file;
    if (!settings || !openForReading(*settings, descriptor, file))
        return fallback;
    const QByteArray sectionName = section.toLocal8Bit();
    const QByteArray keyName = key.toLocal8Bit();
    LineReader lines(file);
    bool inSection = false;
    while (lines.next()) {
        if (!lines.whole())
            continue;
        const Line line = parse(lines.piece());
        if (line.kind == Line::Kind::Section)
            inSection = sameName(line.name, sectionName);
        else if (inSection && line.kind == Line::Kind::Key && sameName(line.name, keyName))
            return QString::fromLocal8Bit(line.value);
    }
    return fallback;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int fallback) const
{
    // The profile format's "0x" prefix is one that the conversion knows already.
    try {
        return StrToInt(ReadString(section, key, QString()));
    } catch (const EConvertError&) {
        return fallback;
    }
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const auto unableToWrite = [this] {
        return EIniFileException(QStringLiteral("Unable to write to %1").arg(path_));
    };
    auto settings = TrustedPath::resolve(path_.toStdString());
    if (!settings)
        throw unableToWrite();
    FileDescriptor reading;
    QFile source;
    // A file that exists but cannot be read would lose its other lines.
    if (!openForReading(*settings, reading, source) && settings->exists())
        throw unableToWrite();
    const FileDescriptor& replacement = settings->createReplacement();
    QFile target;
    bool written = replacement.isOpen() && target.open(replacement.get(), QIODevice::WriteOnly,
                                                       QFileDevice::DontCloseHandle);
    if (written) {
        KeyWriter writer(target, section.toLocal8Bit(), key.toLocal8Bit(), value.toLocal8Bit());
        if (source.isOpen()) {
            LineReader lines(source);
            while (lines.next())
                writer.copy(lines);
            written = source.error() == QFileDevice::NoError;
            // Windows replaces no file that is still open.
            source.close();
            reading.close();
        }
        writer.finish();
        written = written && target.flush() && target.error() == QFileDevice::NoError;
        target.close();
    }
    if (!written || !settings->commitReplacement())
        throw unableToWrite();
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}
