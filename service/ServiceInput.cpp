#include "service/ServiceInput.h"

#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

namespace {

constexpr std::int32_t maxSerialNumber = 0xFFFFFF;
constexpr std::int32_t maxYear = 0xFFF;
constexpr std::int32_t maxMonth = 0xF;
constexpr std::int32_t maxDay = 0xFF;

std::int32_t checked(std::int32_t value, std::int32_t max, const QString& name)
{
    if (value < 0 || value > max)
        throw Exception(QStringLiteral("%1 must be from 0 to %2").arg(name).arg(max));
    return value;
}

// Characters first to first + length - 1, counted from 1; a short text gives a short segment.
std::int32_t segment(const QString& text, int first, int length, std::int32_t max,
                     const QString& name)
{
    return checked(StrToInt(text.mid(first - 1, length)), max, name);
}

} // namespace

std::uint32_t serialNumberFromText(const QString& text)
{
    return std::uint32_t(checked(StrToInt(text), maxSerialNumber, QStringLiteral("Serial Number")));
}

WarrantyStart warrantyStartFromText(const QString& text)
{
    const std::int32_t year = segment(text, 1, 4, maxYear, QStringLiteral("Warranty Start year"));
    const std::int32_t month =
        segment(text, 6, 2, maxMonth, QStringLiteral("Warranty Start month"));
    const std::int32_t day = segment(text, 9, 2, maxDay, QStringLiteral("Warranty Start day"));
    // The month takes exactly one hexadecimal digit, so the joined digits read as year * 16 +
    // month.
    const std::int32_t packed = StrToInt(QLatin1Char('$') + IntToHex(year, 2) + IntToHex(month, 1));
    return {std::uint16_t(packed), std::uint8_t(day)};
}
