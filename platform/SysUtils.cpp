#include "platform/SysUtils.h"

#include "platform/Exceptions.h"

#include <limits>
#include <optional>

namespace {

std::optional<int> digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    if (value < 0 || value >= base)
        return std::nullopt;
    return value;
}

[[noreturn]] void notAnInteger(const QString& text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

} // namespace

std::int32_t StrToInt(const QString& S)
{
    qsizetype i = 0;
    while (i < S.size() && S[i] == u' ')
        ++i;
    bool negative = false;
    if (i < S.size() && (S[i] == u'-' || S[i] == u'+'))
        negative = S[i++] == u'-';

    int base = 10;
    const auto isChar = [&](qsizetype at, char16_t c) {
        return at < S.size() && S[at].toLower() == c;
    };
    if (isChar(i, u'$') || isChar(i, u'x')) {
        base = 16;
        i += 1;
    } else if (isChar(i, u'0') && isChar(i + 1, u'x')) {
        base = 16;
        i += 2;
    }
    if (i == S.size())
        notAnInteger(S);

    // Decimal magnitudes are checked against the signed range at the end; hexadecimal ones are
    // bit patterns and only need to fit 32 bits.
    const std::uint64_t limit = base == 16
                                    ? std::numeric_limits<std::uint32_t>::max()
                                    : std::uint64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    std::uint64_t magnitude = 0;
    for (; i < S.size(); ++i) {
        const std::optional<int> digit = digitValue(S[i], base);
        if (!digit)
            notAnInteger(S);
        magnitude = magnitude * std::uint64_t(base) + std::uint64_t(*digit);
        if (magnitude > limit)
            notAnInteger(S);
    }
    if (base == 10 && !negative && magnitude == limit)
        notAnInteger(S);

    const std::uint32_t pattern = std::uint32_t(magnitude);
    return std::int32_t(negative ? 0u - pattern : pattern);
}

QString IntToHex(std::int32_t Value, int Digits)
{
    return QString::number(std::uint32_t(Value), 16).toUpper().rightJustified(Digits, u'0');
}
