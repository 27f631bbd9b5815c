#pragma once

#include <QString>
#include <cstdint>

// The text-to-integer conversion. Leading blanks are skipped, then one optional "-" or "+", then
// either decimal digits in the signed 32-bit range, or hexadecimal digits of either case after
// "$", "x", "X", "0x" or "0X": up to eight significant digits, taken as a 32-bit two's-complement
// pattern ("$FFFFFFFF" is -1). Anything else, a trailing blank or an empty text raises
// EConvertError "'S' is not a valid integer value" with S unchanged.
std::int32_t StrToInt(const QString& S);

// Upper-case hexadecimal digits padded with zeros to at least Digits; a negative value is
// written as its eight-digit 32-bit two's complement.
QString IntToHex(std::int32_t Value, int Digits);
