#include "link/Messages.h"
#include "link/WireFormat.h"

#include <climits>
#include <gtest/gtest.h>
#include <map>

namespace {

TEST(Command, carriesTheCodeAndTheValuesLowByteAndZeroForANegativeValue)
{
    const struct {
        std::int32_t value;
        std::uint8_t sent;
    } cases[] = {{0, 0},    {1, 1},  {255, 255},   {256, 0},
                 {300, 44}, {-5, 0}, {INT_MIN, 0}, {INT_MAX, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(encodeCommand(CmdStep, c.value), (Command{CmdStep, c.sent}));
    }
}

TEST(SelectorText, namesTheSevenSelectorCodesAndLeavesTheRestUnchanged)
{
    const std::map<int, QString> named{{1, "0.5"}, {2, "1"}, {3, "2"}, {4, "3"},
                                       {5, "4"},   {6, "5"}, {8, "SN"}};
    for (int code = 0; code <= 255; ++code) {
        SCOPED_TRACE(code);
        const auto text = selectorText(std::uint8_t(code));
        if (named.contains(code))
            EXPECT_EQ(text, named.at(code));
        else
            EXPECT_EQ(text, std::nullopt);
    }
}

TEST(WarrantyText, showsYearMonthAndDayWithoutValidatingThem)
{
    const struct {
        std::uint16_t packed;
        std::uint8_t day;
        const char* text;
    } cases[] = {
        {0x7E45, 7, "2020/05/07"},  {0x0000, 0, "0/00/00"},       {0x7E4C, 100, "2020/12/100"},
        {0x7E4D, 45, "2020/13/45"}, {0xFFFF, 255, "4095/15/255"}, {0x00A1, 31, "10/01/31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(warrantyText(c.packed, c.day), QString::fromLatin1(c.text));
}

TEST(ReceiveLampState, isNotConnectedWhenGreyElseReceivingUntilTwoSecondsWithoutABlink)
{
    const struct {
        std::uint8_t image;
        std::uint32_t now;
        std::uint32_t lastBlink;
        const char* state;
    } cases[] = {
        {0, 5000, 4900, "Not connected"},    {0, 5000, 0, "Not connected"},
        {1, 5000, 4900, "Receiving"},        {2, 5000, 3000, "Receiving"},
        {2, 5001, 3000, "Connected, idle"},  {1, 100000, 0, "Connected, idle"},
        {2, 0x100, 0xFFFFFF00, "Receiving"}, {1, 0x1000, 0xFFFFFF00, "Connected, idle"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(receiveLampState(c.image, c.now, c.lastBlink), QString::fromLatin1(c.state))
            << int(c.image) << " at " << c.now << ", blinked at " << c.lastBlink;
}

} // namespace
