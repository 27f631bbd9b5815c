#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <ostream>
#include <string>

// Readable test failures for Qt's strings: text as text, bytes as C-escaped text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{' << texts.join(QStringLiteral(", ")).toStdString() << '}';
}

inline void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << '(' << point.x() << ", " << point.y() << ')';
}

inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << '(' << rect.x() << ", " << rect.y() << ' ' << rect.width() << " x " << rect.height()
         << ')';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"';
    for (const char c : bytes.first(std::min<qsizetype>(bytes.size(), 400))) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r')
            *out << "\\r";
        else if (c == '\n')
            *out << "\\n";
        else if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\')
            *out << "\\x"
                 << "0123456789abcdef"[u >> 4] << "0123456789abcdef"[u & 15];
        else
            *out << c;
    }
    *out << (bytes.size() > 400 ? "\"... (" + std::to_string(bytes.size()) + " bytes)" : "\"");
}
