#include "sim/ControllerModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::uint32_t counterMask = 0xFFFFFF;

// Replaces one byte of word and keeps the others; byteIndex 0 is the lowest and must stay below 4.
// With word 0x123456, index 1 and byte 0xAB, bits 8-15 are cleared and the result is 0x12AB56.
std::uint32_t withByte(std::uint32_t word, int byteIndex, std::uint8_t byte)
{
    const int shift = 8 * byteIndex;
    return (word & ~(0xFFu << shift)) | std::uint32_t(byte) << shift;
}

const char* commandName(std::uint8_t code)
{
    switch (code) {
    case CmdMonitor:
        return "CmdMonitor";
    case CmdResetCount:
        return "CmdResetCount";
    case CmdStep:
        return "CmdStep";
    case CmdRequestSerial:
        return "CmdRequestSerial";
    case CmdRequestWarranty:
        return "CmdRequestWarranty";
    case CmdSerialByte0:
        return "CmdSerialByte0";
    case CmdSerialByte1:
        return "CmdSerialByte1";
    case CmdSerialByte2:
        return "CmdSerialByte2";
    case CmdWarrantyDay:
        return "CmdWarrantyDay";
    case CmdWarrantyLow:
        return "CmdWarrantyLow";
    case CmdWarrantyHigh:
        return "CmdWarrantyHigh";
    default:
        return nullptr;
    }
}

// Expects a command that passed acted(): a switch value other than 1 reads as off or down here,
// although the controller would ignore it.
const char* meaning(Command command)
{
    const auto [code, value] = command;
    switch (code) {
    case CmdMonitor:
        return value == 1 ? "monitoring on" : "monitoring off";
    case CmdResetCount:
        return "reset the count";
    case CmdStep:
        return value == 1 ? "selector up" : "selector down";
    case CmdRequestSerial:
        return "send the serial number";
    case CmdRequestWarranty:
        return "send the warranty start";
    case CmdSerialByte0:
        return "serial number bits 0-7";
    case CmdSerialByte1:
        return "serial number bits 8-15";
    case CmdSerialByte2:
        return "serial number bits 16-23";
    case CmdWarrantyDay:
        return "warranty start day";
    case CmdWarrantyLow:
        return "warranty start year and month bits 0-7";
    case CmdWarrantyHigh:
        return "warranty start year and month bits 8-15";
    default:
        return "";
    }
}

} // namespace

ControllerModel::ControllerModel(DeviceRecords records, double countsPerSecond,
                                 std::uint8_t selector, std::uint32_t countStep)
    : records_(records)
    , countsPerSecond_(countsPerSecond)
    , selector_(selector)
    , countStep_(countStep)
{
}

ControllerModel::Reply ControllerModel::handle(Command command, Millis now)
{
    if (!acted(command))
        return {};
    const auto [code, value] = command;
    DeviceRecords& r = records_;
    switch (code) {
    case CmdMonitor:
        monitoring_ = value == 1;
        return {};
    case CmdResetCount:
        countingSince_ = now;
        reportsSinceReset_ = 0;
        return {};
    case CmdStep:
        stepSelector(value == 1);
        return {};
    case CmdRequestSerial: {
        // Sent high byte first, with bits above 24 cut off: 1193046 is 0x123456 and goes out as 12
        // 34 56.
        const std::uint32_t s = r.serialNumber;
        return {encodeFrame({SerialNumberReport, 0, std::uint8_t(s >> 16), std::uint8_t(s >> 8),
                             std::uint8_t(s)}),
                false};
    }
    case CmdRequestWarranty:
        return {encodeFrame({WarrantyStartReport, 0, std::uint8_t(r.warrantyPacked >> 8),
                             std::uint8_t(r.warrantyPacked), r.warrantyDay}),
                false};
    case CmdSerialByte0:
    case CmdSerialByte1:
    case CmdSerialByte2:
        // The difference of the codes serves as the byte index, so the three codes must be
        // consecutive, low byte first. A write takes effect at once, so the number mixes old and
        // new bytes until all three have come.
        r.serialNumber = withByte(r.serialNumber, code - CmdSerialByte0, value);
        return {std::nullopt, true};
    case CmdWarrantyDay:
        r.warrantyDay = value;
        return {std::nullopt, true};
    case CmdWarrantyLow:
    case CmdWarrantyHigh:
        r.warrantyPacked = std::uint16_t(withByte(r.warrantyPacked, code - CmdWarrantyLow, value));
        return {std::nullopt, true};
    default:
        return {};
    }
}

// A code without a text (set at start) steps to its nearest neighbour with one.
void ControllerModel::stepSelector(bool up)
{
    // Both searches need SelectorCodes in ascending order. From 7, which is not in the list, up
    // finds 8 and down finds 6; from 8, up reaches the end and wraps to 1.
    if (up) {
        const auto next = std::upper_bound(SelectorCodes.begin(), SelectorCodes.end(), selector_);
        selector_ = next == SelectorCodes.end() ? SelectorCodes.front() : *next;
    } else {
        const auto next = std::lower_bound(SelectorCodes.begin(), SelectorCodes.end(), selector_);
        selector_ = next == SelectorCodes.begin() ? SelectorCodes.back() : *(next - 1);
    }
}

std::uint32_t ControllerModel::count(Millis now) const
{
    // Elapsed milliseconds times the rate, rounded down: 1250 ms at 20 per second give 25. A time
    // before the last reset gives a negative number, which the next line raises to 0.
    const double counted =
        std::floor(double((now - countingSince_).count()) * countsPerSecond_ / 1000);
    // Wrapped while still a double, since converting a value too large for 32 bits would be
    // undefined.
    const auto byRate = std::uint32_t(std::fmod(std::max(counted, 0.0), double(counterMask + 1)));
    const auto bySteps = std::uint32_t(reportsSinceReset_ * countStep_ & counterMask);
    return (byRate + bySteps) & counterMask;
}

Frame ControllerModel::nextStatusFrame(Millis now)
{
    // Taken before this report is added, so the first one after a reset carries no step: with rate
    // 0 and step 37 the reports show 0, 37, 74.
    const std::uint32_t c = count(now);
    ++reportsSinceReset_;
    return encodeFrame(
        {StatusReport, selector_, std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
}

std::string describeCommand(Command command)
{
    char text[96];
    const char* name = commandName(command[0]);
    if (name == nullptr)
        std::snprintf(text, sizeof text, "unknown command %u (ignored)", command[0]);
    else if (!acted(command))
        std::snprintf(text, sizeof text, "%s %u (ignored)", name, command[1]);
    else
        std::snprintf(text, sizeof text, "%s %u: %s", name, command[1], meaning(command));
    return text;
}

std::string warrantyString(std::uint16_t packed, std::uint8_t day)
{
    char text[16];
    // The low four bits are the month: 32325 is 2020 * 16 + 5, so with day 7 it prints 2020/05/07.
    // A month of 0 or 15 is printed as it is.
    std::snprintf(text, sizeof text, "%u/%02u/%02u", unsigned(packed >> 4), unsigned(packed & 15),
                  unsigned(day));
    return text;
}
