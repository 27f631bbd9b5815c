#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace {

struct ConversionCase {
    const char16_t* text;
    std::optional<std::int32_t> value; // nullopt: the text is refused
};

constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

const ConversionCase conversionCases[] = {
    {u"0", 0},
    {u"123456", 123456},
    {u"0000000000000123456", 123456},
    {u"   42", 42},
    {u"+7", 7},
    {u"-7", -7},
    {u"  -2147483648", int32Min},
    {u"2147483647", int32Max},
    {u"2147483648", std::nullopt},
    {u"-2147483649", std::nullopt},
    {u"99999999999999999999", std::nullopt},
    {u"$1E240", 123456},
    {u"$1e240", 123456},
    {u"x1F", 31},
    {u"X1f", 31},
    {u"0x1F", 31},
    {u"0X1f", 31},
    {u" -$10", -16},
    {u"+0x10", 16},
    {u"$7FFFFFFF", int32Max},
    {u"$80000000", int32Min},
    {u"$FFFFFFFF", -1},
    {u"-$FFFFFFFF", 1},
    {u"$000000001", 1},
    {u"$100000000", std::nullopt},
    {u"42 ", std::nullopt},
    {u"", std::nullopt},
    {u"   ", std::nullopt},
    {u"\t42", std::nullopt},
    {u"+", std::nullopt},
    {u"-", std::nullopt},
    {u"$", std::nullopt},
    {u"0x", std::nullopt},
    {u"+-5", std::nullopt},
    {u"- 5", std::nullopt},
    {u"12a", std::nullopt},
    {u"$12G", std::nullopt},
    {u"$-12", std::nullopt},
    {u"1x2", std::nullopt},
    {u"0$12", std::nullopt},
    {u"\u0663", std::nullopt}, // a digit, but not an ASCII one
};

TEST(StrToInt, convertsOrRefusesEachText)
{
    for (const ConversionCase& c : conversionCases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        if (c.value) {
            EXPECT_EQ(StrToInt(text), *c.value);
            continue;
        }
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(),
                      QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
    }
}

TEST(IntToHex, writesUpperCaseDigitsPaddedToTheMinimum)
{
    EXPECT_EQ(IntToHex(0, 1), QStringLiteral("0"));
    EXPECT_EQ(IntToHex(5, 2), QStringLiteral("05"));
    EXPECT_EQ(IntToHex(2024, 2), QStringLiteral("7E8"));
    EXPECT_EQ(IntToHex(0x1E240, 8), QStringLiteral("0001E240"));
    EXPECT_EQ(IntToHex(-1, 2), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(IntToHex(-16, 1), QStringLiteral("FFFFFFF0"));
}

} // namespace
