#pragma once

#include "link/WireFormat.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The records a service write changes; they outlive a restart when a state file is kept.
struct DeviceRecords {
    std::uint32_t serialNumber = 1193046;         // 24 bits
    std::uint16_t warrantyPacked = 2020 * 16 + 5; // year * 16 + month
    std::uint8_t warrantyDay = 7;

    bool operator==(const DeviceRecords&) const = default;
};

// One frame as it leaves the controller: sync, start, length and a five-byte message.
using Frame = std::array<std::uint8_t, 3 + MessageLength>;
using MessageBytes = std::array<std::uint8_t, MessageLength>;

constexpr Frame encodeFrame(const MessageBytes& message)
{
    return {FrameSync,  FrameStart, std::uint8_t(MessageLength), message[0], message[1], message[2],
            message[3], message[4]};
}

// The selector codes that have a display text, in the order the arrows step through them.
inline constexpr std::array<std::uint8_t, 7> SelectorCodes{1, 2, 3, 4, 5, 6, 8};

// The controller acts only on the values the monitor is meant to send; a request or a reset
// with any other value is taken for line noise.
inline bool acted(Command command)
{
    const auto [code, value] = command;
    switch (code) {
    case CmdMonitor:
    case CmdStep:
        return value <= 1;
    case CmdResetCount:
    case CmdRequestSerial:
    case CmdRequestWarranty:
        return value == 0;
    case CmdSerialByte0:
    case CmdSerialByte1:
    case CmdSerialByte2:
    case CmdWarrantyDay:
    case CmdWarrantyLow:
    case CmdWarrantyHigh:
        return true;
    default:
        return false;
    }
}

using Millis = std::chrono::milliseconds;

// The controller as the monitor sees it. Time is passed in, so the model is pure: the count
// rises by countsPerSecond from the last reset whether or not anybody is monitoring, and by
// countStep between two status reports; it wraps at 24 bits like the controller's counter.
class ControllerModel {
public:
    ControllerModel(DeviceRecords records, double countsPerSecond, std::uint8_t selector = 1,
                    std::uint32_t countStep = 0);

    struct Reply {
        std::optional<Frame> frame;  // sent back at once: the handshake's reports
        bool recordsChanged = false; // a service write: time to save the records
    };
    Reply handle(Command command, Millis now);

    // The status report sent now; the next one counts countStep more.
    Frame nextStatusFrame(Millis now);
    std::uint32_t count(Millis now) const;

    // Up from the last code wraps to the first and down from the first to the last.
    void stepSelector(bool up);

    bool monitoring() const { return monitoring_; }
    std::uint8_t selector() const { return selector_; }
    const DeviceRecords& records() const { return records_; }

private:
    DeviceRecords records_;
    double countsPerSecond_;
    std::uint8_t selector_;
    std::uint32_t countStep_;
    bool monitoring_ = false;
    Millis countingSince_{0};
    std::uint64_t reportsSinceReset_ = 0;
};

// What a command means, for the line monitor: "CmdStep 1: selector up", "unknown command 07".
// Values the controller does not act on are called so ("ignored").
std::string describeCommand(Command command);

// year/MM/DD, as the monitor shows the warranty start.
std::string warrantyString(std::uint16_t packed, std::uint8_t day);
