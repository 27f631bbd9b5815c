#pragma once

#include <QString>

// A settings file in the Windows profile format: [Section] lines and key=value lines. It keeps no
// copy of the file: every read goes to the file and every write reaches the disk at once.
class TIniFile {
public:
    explicit TIniFile(QString path);

    const QString& fileName() const { return path_; }

    QString ReadString(const QString& section, const QString& key, const QString& fallback) const;
    // Decimal, or hexadecimal after "$" or "0x"; fallback when missing or not an integer.
    int ReadInteger(const QString& section, const QString& key, int fallback) const;

    // Raises EIniFileException "Unable to write to <path>" when the file cannot be written.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);

private:
    QString path_;
};
