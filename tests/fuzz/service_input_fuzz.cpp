// Feeds arbitrary text to the text-to-integer conversion and to the service mode's readers of
// the Serial Number and Warranty Start fields: each either yields a value in range or refuses the
// text with an error; nothing else may happen.
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"
#include "service/ServiceInput.h"

#include <cstdlib>

namespace {

template <typename Read> void expectValueOrError(Read&& read)
{
    try {
        read();
    } catch (const Exception& error) {
        if (error.Message().isEmpty())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    expectValueOrError([&] {
        const std::int32_t value = StrToInt(text);
        // What the conversion accepted as decimal, it reads back from its own decimal form.
        if (StrToInt(QString::number(value)) != value)
            std::abort();
        if (StrToInt(QLatin1Char('$') + IntToHex(value, 1)) != value)
            std::abort();
    });
    expectValueOrError([&] {
        if (serialNumberFromText(text) > 0xFFFFFF)
            std::abort();
    });
    expectValueOrError([&] {
        const WarrantyStart start = warrantyStartFromText(text);
        if (start.packed > 4095 * 16 + 15)
            std::abort();
    });
    return 0;
}
