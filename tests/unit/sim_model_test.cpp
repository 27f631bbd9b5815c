/*
 * Sends commands to the simulated controller and checks its replies, records, selector, count and
 * status frames. Time is passed in with the calls, so a test can jump 70 seconds ahead without
 * waiting. Commands and selector steps run as tables in which each row starts a new model. The
 * count tests keep one model through a series of calls instead, because resets and earlier status
 * frames change what later calls return.
 */
#include "sim/ControllerModel.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Lets the expectations state only a type and four data bytes; encodeFrame adds the rest of the
// frame.
Frame message(std::uint8_t type, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4)
{
    return encodeFrame({type, b1, b2, b3, b4});
}

// One row of the table: the commands run in order on a model that starts with the given records.
struct CommandCase {
    const char* name;
    DeviceRecords start;
    std::vector<Command> commands;
    // Holds only the frames sent back, in order; a write or an ignored command adds none.
    std::vector<Frame> replies;
    DeviceRecords end;
    // True if at least one command reported a change, even when later ones did not.
    bool recordsChanged;
};

class ControllerCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ControllerCommands, answerAndChangeTheRecords)
{
    const CommandCase& c = GetParam();
    // A count rate of 0 keeps the running count out of these cases.
    ControllerModel model(c.start, 0);
    std::vector<Frame> replies;
    bool changed = false;
    for (const Command command : c.commands) {
        const auto reply = model.handle(command, 0ms);
        if (reply.frame)
            replies.push_back(*reply.frame);
        // The earlier result is kept, because a write row may end with a request that changes
        // nothing.
        changed = changed || reply.recordsChanged;
    }
    EXPECT_EQ(replies, c.replies);
    EXPECT_EQ(model.records(), c.end);
    EXPECT_EQ(changed, c.recordsChanged);
}

// The middle field packs year * 16 + month: 2020 * 16 + 5 = 32325 = 0x7E45. The day is kept apart.
const DeviceRecords example{1193046, 32325, 7}; // 0x123456; 7 May 2020
const DeviceRecords blank{0, 0, 0};

// Service writes send the low byte first, while reports carry the high byte first. A write
// replaces its own eight bits at once: 0x123456 with middle byte 0xFF becomes 0x12FF56, and 0x7E45
// with high byte 0 becomes 0x45. The names become test names, so they must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, ControllerCommands,
    ::testing::Values(CommandCase{"serialRequestIsAnsweredHighByteFirst",
                                  example,
                                  {{CmdRequestSerial, 0}},
                                  {message(SerialNumberReport, 0, 0x12, 0x34, 0x56)},
                                  example,
                                  false},
                      CommandCase{"warrantyRequestIsAnsweredWithPackedValueThenDay",
                                  example,
                                  {{CmdRequestWarranty, 0}},
                                  {message(WarrantyStartReport, 0, 0x7E, 0x45, 0x07)},
                                  example,
                                  false},
                      CommandCase{"serialWriteLowMiddleHigh",
                                  blank,
                                  {{CmdSerialByte0, 0x56},
                                   {CmdSerialByte1, 0x34},
                                   {CmdSerialByte2, 0x12},
                                   {CmdRequestSerial, 0}},
                                  {message(SerialNumberReport, 0, 0x12, 0x34, 0x56)},
                                  {1193046, 0, 0},
                                  true},
                      CommandCase{"warrantyWriteDayLowHigh",
                                  blank,
                                  {{CmdWarrantyDay, 0x07},
                                   {CmdWarrantyLow, 0x45},
                                   {CmdWarrantyHigh, 0x7E},
                                   {CmdRequestWarranty, 0}},
                                  {message(WarrantyStartReport, 0, 0x7E, 0x45, 0x07)},
                                  {0, 32325, 7},
                                  true},
                      CommandCase{"oneServiceByteReplacesOnlyItsOwnBits",
                                  example,
                                  {{CmdSerialByte1, 0xFF}, {CmdWarrantyHigh, 0x00}},
                                  {},
                                  {0x12FF56, 0x45, 7},
                                  true},
                      CommandCase{"undefinedValuesAndCodesAreIgnored",
                                  example,
                                  {{CmdRequestSerial, 1},
                                   {CmdRequestWarranty, 0x80},
                                   {0x07, 0x00},
                                   {0x00, 0x00},
                                   {0xFF, 0xFF}},
                                  {},
                                  example,
                                  false}),
    [](const auto& info) { return info.param.name; });

TEST(ControllerMonitoring, followsOnlyTheDefinedValues)
{
    ControllerModel model({}, 0);
    EXPECT_FALSE(model.monitoring());
    model.handle({CmdMonitor, 1}, 0ms);
    EXPECT_TRUE(model.monitoring());
    // The undefined value comes while monitoring is on, so a model that took it for off would fail
    // here.
    model.handle({CmdMonitor, 2}, 0ms);
    EXPECT_TRUE(model.monitoring());
    model.handle({CmdMonitor, 0}, 0ms);
    EXPECT_FALSE(model.monitoring());
}

struct StepCase {
    // May be a code that no step leads to, such as 7, 0 or 200.
    std::uint8_t start;
    std::uint8_t stepValue;
    std::uint8_t expected;
};

class ControllerSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(ControllerSteps, moveToTheNeighbouringCodeWithAText)
{
    const StepCase& c = GetParam();
    ControllerModel model({}, 0, c.start);
    model.handle({CmdStep, c.stepValue}, 0ms);
    EXPECT_EQ(model.selector(), c.expected);
}

// Names such as from8UpTo1: the start code, the step's value (1 up, 0 down) and the code reached.
std::string stepCaseName(const ::testing::TestParamInfo<StepCase>& info)
{
    // A value other than 0 or 1 is spelled out, as in from3Value2To3. Start, step and result
    // together keep the names unique, which the test library requires.
    const StepCase& c = info.param;
    const std::string step = c.stepValue == 1   ? "Up"
                             : c.stepValue == 0 ? "Down"
                                                : "Value" + std::to_string(c.stepValue);
    return "from" + std::to_string(c.start) + step + "To" + std::to_string(c.expected);
}

// Steps pass over 7, so 6 goes up to 8 and 8 goes down to 6, and the ends join: 8 up gives 1, 1
// down gives 8. From 7 a step reaches the neighbour on that side. From 0 or 200 up gives 1 and
// down gives 8. Value 2 is no step and leaves the selector at 3.
INSTANTIATE_TEST_SUITE_P(Table, ControllerSteps,
                         ::testing::Values(StepCase{1, 1, 2}, StepCase{5, 1, 6}, StepCase{6, 1, 8},
                                           StepCase{8, 1, 1}, StepCase{8, 0, 6}, StepCase{2, 0, 1},
                                           StepCase{1, 0, 8}, StepCase{7, 1, 8}, StepCase{7, 0, 6},
                                           StepCase{0, 1, 1}, StepCase{0, 0, 8},
                                           StepCase{200, 1, 1}, StepCase{200, 0, 8},
                                           StepCase{3, 2, 3}),
                         stepCaseName);

TEST(ControllerCount, risesAtItsRateFromTheLastReset)
{
    ControllerModel model({}, 20, 4);
    EXPECT_EQ(model.count(0ms), 0u);
    EXPECT_EQ(model.count(1000ms), 20u);
    // 1.049 s at 20 a second is 20.98; the fraction is dropped, so the count does not round up to
    // 21.
    EXPECT_EQ(model.count(1049ms), 20u);
    model.handle({CmdResetCount, 0}, 1000ms);
    EXPECT_EQ(model.count(1000ms), 0u);
    EXPECT_EQ(model.count(1500ms), 10u);
    model.handle({CmdResetCount, 1}, 1500ms); // not a reset
    // Measured from the reset at 1000 ms this is 20; a reset at 1500 ms would have left 10.
    EXPECT_EQ(model.count(2000ms), 20u);
}

TEST(ControllerCount, statusFrameCarriesSelectorAndCountHighByteFirst)
{
    ControllerModel model({}, 1000, 4);
    // 70 s at 1000 a second is 70000 = 0x011170, sent as 01 11 70.
    EXPECT_EQ(model.nextStatusFrame(70000ms), message(StatusReport, 4, 0x01, 0x11, 0x70));
}

TEST(ControllerCount, eachReportAddsTheStepToTheRateWrappingAtTwentyFourBitsUntilAReset)
{
    ControllerModel model({}, 20, 1, 37);
    // The step is added after a frame takes its count, so the first frame shows 0 and the second
    // 37.
    EXPECT_EQ(model.nextStatusFrame(0ms), message(StatusReport, 1, 0, 0, 0));
    EXPECT_EQ(model.nextStatusFrame(0ms), message(StatusReport, 1, 0, 0, 37));
    // Two frames have gone out, so two steps come on top of the rate: 20 + 74 = 94.
    EXPECT_EQ(model.count(1000ms), 20u + 2 * 37);
    model.handle({CmdResetCount, 0}, 1000ms);
    // A reset clears the added steps as well as the elapsed time.
    EXPECT_EQ(model.nextStatusFrame(1000ms), message(StatusReport, 1, 0, 0, 0));

    // Each step is 16 short of 2^24, so two of them pass the top once and leave 0xFFFFE0. The rate
    // of 0 leaves the steps alone to cause the wrap.
    ControllerModel nearTheTop({}, 0, 1, 0xFFFFF0);
    nearTheTop.nextStatusFrame(0ms);
    nearTheTop.nextStatusFrame(0ms);
    EXPECT_EQ(nearTheTop.count(0ms), (2u * 0xFFFFF0) & 0xFFFFFF);
}

TEST(ControllerCount, wrapsAtTwentyFourBits)
{
    ControllerModel model({}, 1e6);
    EXPECT_EQ(model.count(16777ms), 16777000u);
    // One millisecond adds 1000 and crosses 2^24 = 16777216, leaving 784.
    EXPECT_EQ(model.count(16778ms), 16778000u - 16777216u);
}

TEST(CommandDescription, namesTheCommandAndWhatTheControllerDoes)
{
    // Numbers appear in decimal, so 0x12 reads 18. A known command with an undefined value keeps
    // its name and value, while an unknown code is shown without its value.
    const std::vector<std::pair<Command, std::string>> cases{
        {{CmdMonitor, 1}, "CmdMonitor 1: monitoring on"},
        {{CmdStep, 0}, "CmdStep 0: selector down"},
        {{CmdSerialByte2, 0x12}, "CmdSerialByte2 18: serial number bits 16-23"},
        {{CmdRequestSerial, 9}, "CmdRequestSerial 9 (ignored)"},
        {{0x07, 0x01}, "unknown command 7 (ignored)"},
    };
    for (const auto& [command, text] : cases)
        EXPECT_EQ(describeCommand(command), text);
}

} // namespace
