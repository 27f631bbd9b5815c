#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

struct StatusMessage {
    std::uint8_t selector;
    std::uint32_t count;
};

struct SerialNumberMessage {
    std::uint32_t serialNumber;
};

struct WarrantyStartMessage {
    std::uint16_t packed; // year * 16 + month
    std::uint8_t day;
};

using Message =
    std::variant<std::monostate, StatusMessage, SerialNumberMessage, WarrantyStartMessage>;

// Decodes a frame (length byte, then the message). Of the message the first 10 bytes at most are
// kept; a short one reads as if padded with zero bytes. An unknown type, or an empty message,
// gives std::monostate.
Message decodeMessage(std::span<const std::uint8_t> frame);

// The selector display's text for a selector code; nullopt for codes that leave it unchanged.
std::optional<QString> selectorText(std::uint8_t code);

// year/MM/DD: the year without leading zeros, month and day with at least two digits.
QString warrantyText(std::uint16_t packed, std::uint8_t day);

// The receive indicator toggles at most once per 250 ms. The difference is taken unsigned, so a
// wrap of the tick count does no harm.
inline constexpr std::uint32_t BlinkIntervalMs = 250;
constexpr bool blinkDue(std::uint32_t now, std::uint32_t lastBlink)
{
    return std::uint32_t(now - lastBlink) > BlinkIntervalMs;
}

// What the receive lamp (image 0 off, 1 lit, 2 dim) tells a sighted operator, in words: grey, not
// connected, as also in the designed look before any connect; blinking, receiving; steady,
// connected with no status message for two seconds. A controller reporting once a second still
// blinks it every second. The time since it last blinked is taken unsigned, as for blinkDue.
inline constexpr std::uint32_t ReceivingWithinMs = 2000;
QString receiveLampState(std::uint8_t image, std::uint32_t now, std::uint32_t lastBlink);
