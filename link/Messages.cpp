#include "link/Messages.h"

#include "link/WireFormat.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t keptMessageBytes = 10;

std::uint32_t threeBytes(const std::array<std::uint8_t, keptMessageBytes>& m, std::size_t first)
{
    return std::uint32_t(m[first]) << 16 | std::uint32_t(m[first + 1]) << 8 | m[first + 2];
}

} // namespace

Message decodeMessage(std::span<const std::uint8_t> frame)
{
    std::array<std::uint8_t, keptMessageBytes> m{};
    if (!frame.empty()) {
        const auto message = frame.subspan(1);
        std::copy_n(message.begin(), std::min(message.size(), m.size()), m.begin());
    }
    switch (m[0]) {
    case StatusReport:
        return StatusMessage{m[1], threeBytes(m, 2)};
    case SerialNumberReport:
        return SerialNumberMessage{threeBytes(m, 2)};
    case WarrantyStartReport:
        return WarrantyStartMessage{std::uint16_t(m[2] << 8 | m[3]), m[4]};
    default:
        return std::monostate{};
    }
}

std::optional<QString> selectorText(std::uint8_t code)
{
    switch (code) {
    case 1:
        return QStringLiteral("0.5");
    case 2:
        return QStringLiteral("1");
    case 3:
        return QStringLiteral("2");
    case 4:
        return QStringLiteral("3");
    case 5:
        return QStringLiteral("4");
    case 6:
        return QStringLiteral("5");
    case 8:
        return QStringLiteral("SN");
    default:
        return std::nullopt;
    }
}

QString warrantyText(std::uint16_t packed, std::uint8_t day)
{
    return QStringLiteral("%1/%2/%3")
        .arg(packed / 16)
        .arg(packed % 16, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

QString receiveLampState(std::uint8_t image, std::uint32_t now, std::uint32_t lastBlink)
{
    if (image == 0)
        return QStringLiteral("Not connected");
    if (std::uint32_t(now - lastBlink) <= ReceivingWithinMs)
        return QStringLiteral("Receiving");
    return QStringLiteral("Connected, idle");
}
