#pragma once

#include <QString>
#include <cstdint>

// What the service mode writes into the device, read from the text the technician typed. A value
// that does not fit the command bytes is refused with an Exception naming the field and its
// range: sending its truncated bytes would store a wrong value in the device.

// The Serial Number field's whole text, one integer from 0 to 16777215 (three command bytes).
std::uint32_t serialNumberFromText(const QString& text);

struct WarrantyStart {
    std::uint16_t packed; // year * 16 + month
    std::uint8_t day;
};

// The Warranty Start field: year in characters 1-4, month in 6-7, day in 9-10; the separators
// and anything after the day are not examined. Each segment is an integer converted in that order,
// the first failure ends it. The year must fit 0 to 4095, the month 0 to 15 and the day 0 to 255.
WarrantyStart warrantyStartFromText(const QString& text);
