#pragma once

// The wire format between the monitor and the counting machine's controller, shared by the
// program, the simulator and the tests.
//
// PC to controller: a command of exactly two bytes, code then value, written in one write.
// Controller to PC: a frame of one or more 0x80 bytes, 0x7F, a length byte N and N message
// bytes. Nothing follows the message; length and message bytes are never escaped, so 0x80 and
// 0x7F among them are data. Message byte 0 is the type; multi-byte quantities travel high byte
// first. Nothing is acknowledged, checked or retried.

#include <array>
#include <cstdint>

enum CommandCode : std::uint8_t {
    CmdMonitor = 0x01,         // 0 pauses the status stream, 1 resumes it
    CmdResetCount = 0x02,      // 0
    CmdStep = 0x03,            // 1 steps the selector up, 0 down
    CmdRequestSerial = 0x04,   // 0; answered by a SerialNumberReport
    CmdRequestWarranty = 0x05, // 0; answered by a WarrantyStartReport
    CmdSerialByte0 = 0x5A,     // serial number bits 0-7
    CmdSerialByte1 = 0x5B,     // bits 8-15
    CmdSerialByte2 = 0x5C,     // bits 16-23
    CmdWarrantyDay = 0x6A,     // day of month
    CmdWarrantyLow = 0x6B,     // packed year and month, bits 0-7
    CmdWarrantyHigh = 0x6C,    // packed year and month, bits 8-15
};

// Every message type is five bytes long:
//   StatusReport        A1, selector code, count bits 16-23, 8-15, 0-7
//   SerialNumberReport  A2, (unused), serial number bits 16-23, 8-15, 0-7
//   WarrantyStartReport A3, (unused), packed bits 8-15, 0-7, day
// The packed value is year * 16 + month.
enum MessageType : std::uint8_t {
    StatusReport = 0xA1,
    SerialNumberReport = 0xA2,
    WarrantyStartReport = 0xA3,
};

inline constexpr std::uint8_t FrameSync = 0x80;
inline constexpr std::uint8_t FrameStart = 0x7F;
inline constexpr int MessageLength = 5;

using Command = std::array<std::uint8_t, 2>;

// The value byte is 0 for a negative value, otherwise the value's low 8 bits.
constexpr Command encodeCommand(std::uint8_t code, std::int32_t value)
{
    return {code, static_cast<std::uint8_t>(value < 0 ? 0 : value & 0xFF)};
}
