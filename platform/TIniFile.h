#pragma once

#include <QString>

// The settings file that belongs to an executable: its file name with the extension (the part
// after the last "." of the file name) replaced by ".ini", or ".ini" appended when it has none,
// in the executable's settings folder (see SettingsFolder.h).
QString iniFileNameFor(const QString& executablePath);

// A settings file in the Windows profile format: "[Section]" lines and "key=value" lines, section
// and key names matched without regard to case. It keeps no copy of the file: every read goes to
// the file, and every write replaces the file atomically and reaches the disk at once, keeping
// every other line byte for byte and in order. When the file is a symbolic link, the link's
// target is written and the link kept; on Windows a symbolic link or junction in its place is
// neither read nor written.
//
// Operators share the station's settings in a directory they all may write, so the path is
// followed only through links that root or the running user own, and only a regular file is
// read (see TrustedPath): anything else reads as a missing file and cannot be written.
//
// The file is read line by line with a bounded buffer, so a damaged file (binary bytes, NULs,
// megabytes without a line break) costs no memory: a line longer than 64 KiB is neither a
// section nor a key, and what cannot be read takes the caller's default.
class TIniFile {
public:
    explicit TIniFile(QString path);

    const QString& fileName() const { return path_; }

    QString ReadString(const QString& section, const QString& key, const QString& fallback) const;
    // An integer in the text-to-integer conversion's forms (decimal, or hexadecimal after "$" or
    // "0x"); fallback when missing or not an integer.
    int ReadInteger(const QString& section, const QString& key, int fallback) const;

    // Raises EIniFileException "Unable to write to <path>" when the file cannot be written; the
    // file is then as it was.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);

private:
    QString path_;
};
