#include "platform/Exceptions.h"
#include "service/ServiceInput.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

QString refusal(const std::function<void()>& read)
{
    try {
        read();
    } catch (const Exception& error) {
        return error.Message();
    }
    return QStringLiteral("(accepted)");
}

TEST(SerialNumberInput, takesTheWholeTextAsOneNumberThatFitsThreeBytes)
{
    EXPECT_EQ(serialNumberFromText(QStringLiteral("123456")), 123456u);
    EXPECT_EQ(serialNumberFromText(QStringLiteral("  $1E240")), 123456u);
    EXPECT_EQ(serialNumberFromText(QStringLiteral("0")), 0u);
    EXPECT_EQ(serialNumberFromText(QStringLiteral("16777215")), 16777215u);

    const QString outOfRange = QStringLiteral("Serial Number must be from 0 to 16777215");
    EXPECT_EQ(refusal([] { serialNumberFromText(QStringLiteral("16777216")); }), outOfRange);
    EXPECT_EQ(refusal([] { serialNumberFromText(QStringLiteral("-1")); }), outOfRange);
    EXPECT_EQ(refusal([] { serialNumberFromText(QStringLiteral("$FFFFFFFF")); }), outOfRange);
    EXPECT_EQ(refusal([] { serialNumberFromText(QStringLiteral("123456 ")); }),
              QStringLiteral("'123456 ' is not a valid integer value"));
}

struct WarrantyCase {
    const char* text;
    std::uint16_t packed;
    std::uint8_t day;
};

TEST(WarrantyStartInput, readsTheSegmentsAtTheirFixedPositions)
{
    const WarrantyCase cases[] = {
        {"2024/05/07", 0x7E85, 7}, {"2024-05-07", 0x7E85, 7},
        {"2024.05.07", 0x7E85, 7}, {"2024/05/07 and more", 0x7E85, 7},
        {"$7E8/x5/07", 0x7E85, 7}, {"0999/01/05", 999 * 16 + 1, 5},
        {"0000/00/00", 0, 0},      {"4095/15/99", 0xFFFF, 99},
    };
    for (const WarrantyCase& c : cases) {
        SCOPED_TRACE(c.text);
        const WarrantyStart start = warrantyStartFromText(QString::fromLatin1(c.text));
        EXPECT_EQ(start.packed, c.packed);
        EXPECT_EQ(start.day, c.day);
    }
}

TEST(WarrantyStartInput, refusesTheFirstSegmentThatDoesNotConvertOrFit)
{
    struct Refusal {
        const char* text;
        const char* message;
    };
    const Refusal cases[] = {
        {"2024/5/17", "'5/' is not a valid integer value"},
        {"999/01/05", "'999/' is not a valid integer value"},
        {"2024/05", "'' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"20x4/1x/99", "'20x4' is not a valid integer value"},
        {"4096/01/01", "Warranty Start year must be from 0 to 4095"},
        {"-001/01/01", "Warranty Start year must be from 0 to 4095"},
        {"2024/16/1x", "Warranty Start month must be from 0 to 15"},
        {"2024/-1/01", "Warranty Start month must be from 0 to 15"},
        {"2024/01/-1", "Warranty Start day must be from 0 to 255"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(refusal([&] { warrantyStartFromText(QString::fromLatin1(c.text)); }),
                  QString::fromLatin1(c.message));
    }
}

} // namespace
