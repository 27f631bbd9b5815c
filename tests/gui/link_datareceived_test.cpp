#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "link/WireFormat.h"
#include "platform/Exceptions.h"
#include "platform/Ticks.h"
#include "support/ProgramWindows.h"
#include "support/PseudoTerminal.h"
#include "support/RecordingPresenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The controller's framing: one sync byte, the start byte, the length, the message.
QByteArray framed(const Bytes& message)
{
    QByteArray frame;
    frame.append(char(FrameSync)).append(char(FrameStart)).append(char(message.size()));
    for (const std::uint8_t byte : message)
        frame.append(char(byte));
    return frame;
}

QByteArray bytesOf(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The settings file of the test program: absent, so the settings window does not auto-connect.
void removeSettingsFile()
{
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    QFile::remove(executable.absolutePath() + QLatin1Char('/') + executable.completeBaseName() +
                  QStringLiteral(".ini"));
}

template <typename Predicate> bool processEventsUntil(Predicate done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Both windows with the main window's port open on a pseudo-terminal, whose master side plays
// the controller.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        removeSettingsFile();
        windows.emplace();
        presenter.emplace();
        Form1->ComPort1->setPort(controller.slavePath());
        Form1->ComPort1->open();
        Receiver.restartHunt();
    }

    void TearDown() override
    {
        for (const ModalBox& box : presenter->boxes)
            ADD_FAILURE() << "unexpected box: " << box.text.toStdString();
        presenter.reset();
        windows.reset();
    }

    // The frame as the receiver delivers it: the length byte, then the message.
    static void receive(const Bytes& message)
    {
        Bytes frame{std::uint8_t(message.size())};
        frame.insert(frame.end(), message.begin(), message.end());
        Form1->DataReceived(frame);
    }

    // Config returns once its write is done, so what a handler sent is already on the line.
    QByteArray commandsSent() { return controller.readAllFor(std::chrono::milliseconds(30)); }

    // The reply to bytes the controller wrote comes once the port's event has run.
    QByteArray replyOfLength(qsizetype length)
    {
        QByteArray reply;
        QElapsedTimer clock;
        clock.start();
        while (reply.size() < length && clock.elapsed() < 3000)
            reply += controller.readAllFor(std::chrono::milliseconds(10));
        return reply + commandsSent();
    }

    PseudoTerminal controller;
    std::optional<ProgramWindows> windows;
    std::optional<RecordingPresenter> presenter;
};

const QString unchanged = QStringLiteral("unchanged");

struct MessageCase {
    const char* name;
    Bytes message;
    QString count = unchanged;
    QString selector = unchanged;
    QString serialNumber = unchanged;
    QString warrantyStart = unchanged;
    Bytes commands = {};
};

const MessageCase messageCases[] = {
    {"statusShowsSelectorAndCount", {0xA1, 0x01, 0x00, 0x00, 0x2A}, "42", "0.5"},
    {"statusOfTheLargestCount", {0xA1, 0x08, 0xFF, 0xFF, 0xFF}, "16777215", "SN"},
    {"statusWithAnUnnamedSelectorCode", {0xA1, 0x07, 0x00, 0x01, 0x00}, "256"},
    {"statusWithSelectorCode0", {0xA1, 0x00, 0x01, 0x00, 0x00}, "65536"},
    {"statusOfTheTypeByteAloneShowsCount0", {0xA1}, "0"},
    {"shortStatusReadsMissingBytesAsZero", {0xA1, 0x06, 0x01}, "65536", "5"},
    {"longStatusIsReadFromItsFirstFiveBytes",
     {0xA1, 0x03, 0x00, 0x00, 0x07, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77},
     "7",
     "2"},
    {"serialNumberAsksForTheWarrantyStart",
     {0xA2, 0x00, 0x12, 0x34, 0x56},
     unchanged,
     unchanged,
     "1193046",
     unchanged,
     {CmdRequestWarranty, 0x00}},
    {"serialNumberDoesNotReadByte1",
     {0xA2, 0xFF, 0x00, 0x00, 0x00},
     unchanged,
     unchanged,
     "0",
     unchanged,
     {CmdRequestWarranty, 0x00}},
    {"warrantyStartStartsTheStatusStream",
     {0xA3, 0x00, 0x7E, 0x45, 0x07},
     unchanged,
     unchanged,
     unchanged,
     "2020/05/07",
     {CmdMonitor, 0x01}},
    {"warrantyStartOfZeros",
     {0xA3, 0x00, 0x00, 0x00, 0x00},
     unchanged,
     unchanged,
     unchanged,
     "0/00/00",
     {CmdMonitor, 0x01}},
    {"warrantyStartWithAThreeDigitDay",
     {0xA3, 0x00, 0x7E, 0x4C, 0x64},
     unchanged,
     unchanged,
     unchanged,
     "2020/12/100",
     {CmdMonitor, 0x01}},
    {"warrantyStartIsNotValidated",
     {0xA3, 0x00, 0x7E, 0x4D, 0x2D},
     unchanged,
     unchanged,
     unchanged,
     "2020/13/45",
     {CmdMonitor, 0x01}},
    {"emptyMessageChangesNothing", {}},
    {"unknownTypeChangesNothing", {0xA4, 0x01, 0x00, 0x00, 0x2A}},
    {"typeZeroChangesNothing", {0x00, 0x01, 0x00, 0x00, 0x2A}},
};

TEST_F(LinkTest, eachMessageShowsItsTextsAndSendsItsReply)
{
    for (const MessageCase& c : messageCases) {
        SCOPED_TRACE(c.name);
        Form1->StaticText1->setText(unchanged);
        Form1->StaticText2->setText(unchanged);
        Form2->Edit1->setText(unchanged);
        Form2->Edit2->setText(unchanged);

        receive(c.message);

        EXPECT_EQ(Form1->StaticText1->text(), c.count);
        EXPECT_EQ(Form1->StaticText2->text(), c.selector);
        EXPECT_EQ(Form2->Edit1->text(), c.serialNumber);
        EXPECT_EQ(Form2->Edit2->text(), c.warrantyStart);
        EXPECT_EQ(commandsSent(), bytesOf(c.commands));
    }
}

TEST_F(LinkTest, theHandshakeRepliesGoOutInTheOrderTheReportsCame)
{
    receive({0xA2, 0x00, 0x12, 0x34, 0x56});
    receive({0xA3, 0x00, 0x7E, 0x45, 0x07});
    receive({0xA2, 0x00, 0x00, 0x00, 0x01}); // answered also outside a handshake
    EXPECT_EQ(commandsSent(),
              bytesOf({CmdRequestWarranty, 0, CmdMonitor, 1, CmdRequestWarranty, 0}));
}

TEST_F(LinkTest, configPutsExactlyItsTwoBytesOnTheLine)
{
    const struct {
        std::uint8_t code;
        std::int32_t value;
        Bytes sent;
    } cases[] = {{CmdStep, 1, {0x03, 0x01}},
                 {CmdSerialByte2, 300, {0x5C, 0x2C}},
                 {CmdWarrantyHigh, -5, {0x6C, 0x00}},
                 {CmdResetCount, 255, {0x02, 0xFF}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        Form1->Config(c.code, c.value);
        const auto chunks = controller.readFor(std::chrono::milliseconds(30));
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(chunks[0].bytes, bytesOf(c.sent));
    }
}

TEST_F(LinkTest, configOnAClosedPortRaisesPortNotOpen)
{
    Form1->ComPort1->close();
    try {
        Form1->Config(CmdMonitor, 0);
        FAIL() << "Config wrote on a closed port";
    } catch (const EComPort& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Port Not Open"));
    }
}

// A failed reply shows which step came first: what was done before the error stays done.
TEST_F(LinkTest, theSerialNumberIsShownOnlyAfterTheWarrantyRequestWentOut)
{
    Form1->ComPort1->close();
    Form2->Edit1->setText(unchanged);
    EXPECT_THROW(receive({0xA2, 0x00, 0x12, 0x34, 0x56}), EComPort);
    EXPECT_EQ(Form2->Edit1->text(), unchanged);
}

TEST_F(LinkTest, theWarrantyStartIsShownBeforeTheStatusStreamIsStarted)
{
    Form1->ComPort1->close();
    EXPECT_THROW(receive({0xA3, 0x00, 0x7E, 0x45, 0x07}), EComPort);
    EXPECT_EQ(Form2->Edit2->text(), QStringLiteral("2020/05/07"));
}

// Drives the tick count and sends one status message at each given tick; returns the lamp's
// image index after each.
class BlinkTest : public LinkTest {
protected:
    std::vector<int> lampAfterStatusAt(const std::vector<std::uint32_t>& ticks)
    {
        std::vector<int> lamp;
        for (const std::uint32_t tick : ticks) {
            now = tick;
            receive({0xA1, 0x01, 0x00, 0x00, 0x01});
            lamp.push_back(LedState[1]);
            EXPECT_EQ(Form1->Image1->picture().toImage(),
                      Form1->ImageList1->bitmap(LedState[1]).toImage());
        }
        return lamp;
    }

    void SetUp() override
    {
        LinkTest::SetUp();
        setTickSource([this] { return now; });
        SetLed(1, LedDim); // as a connect leaves it
    }

    std::uint32_t now = 0;
};

TEST_F(BlinkTest, statusEvery100msTogglesTheLampOnEveryThirdMessage)
{
    const std::vector<int> expected{LedDim, LedDim, LedLit, LedLit, LedLit, LedDim,
                                    LedDim, LedDim, LedLit, LedLit, LedLit, LedDim};
    EXPECT_EQ(lampAfterStatusAt({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200}),
              expected);
}

TEST_F(BlinkTest, exactly250msAfterAToggleDoesNotToggle)
{
    EXPECT_EQ(lampAfterStatusAt({1000, 1250, 1251}), (std::vector<int>{LedLit, LedLit, LedDim}));
}

TEST_F(BlinkTest, aWrapOfTheTickCountDoesNoHarm)
{
    EXPECT_EQ(lampAfterStatusAt({0xFFFFFF80u, 0x00000010u, 0x00000080u}),
              (std::vector<int>{LedLit, LedLit, LedDim}));
}

TEST_F(BlinkTest, onlyAToggleToLitFeedsTheWatchdog)
{
    Form1->Timer1->setEnabled(false);
    WatchdogCount = 7;
    lampAfterStatusAt({1000});
    EXPECT_TRUE(Form1->Timer1->isEnabled());
    EXPECT_EQ(WatchdogCount, 0);

    Form1->Timer1->setEnabled(false);
    WatchdogCount = 7;
    lampAfterStatusAt({1100, 1300});
    EXPECT_EQ(LedState[1], LedDim);
    EXPECT_FALSE(Form1->Timer1->isEnabled());
    EXPECT_EQ(WatchdogCount, 7);
}

TEST_F(BlinkTest, theHandshakeRepliesNeitherBlinkNorFeedTheWatchdog)
{
    now = 5000;
    WatchdogCount = 7;
    receive({0xA2, 0x00, 0x12, 0x34, 0x56});
    receive({0xA3, 0x00, 0x7E, 0x45, 0x07});
    EXPECT_EQ(LedState[1], LedDim);
    EXPECT_FALSE(Form1->Timer1->isEnabled());
    EXPECT_EQ(WatchdogCount, 7);
    EXPECT_EQ(LastBlinkTick, 0u);
}

// The controller's bytes on the line reach the displays through the port's event.
TEST_F(LinkTest, framesWrittenByTheControllerReachTheDisplays)
{
    controller.write(framed({0xA2, 0x00, 0x12, 0x34, 0x56}));
    EXPECT_EQ(replyOfLength(2), bytesOf({CmdRequestWarranty, 0}));
    EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("1193046"));

    controller.write(framed({0xA3, 0x00, 0x7E, 0x45, 0x07}));
    EXPECT_EQ(replyOfLength(2), bytesOf({CmdMonitor, 1}));
    EXPECT_EQ(Form2->Edit2->text(), QStringLiteral("2020/05/07"));

    const QByteArray status = framed({0xA1, 0x05, 0x00, 0x30, 0x39});
    controller.write(status.left(4));
    controller.readAllFor(std::chrono::milliseconds(50));
    controller.write(status.mid(4));
    EXPECT_TRUE(processEventsUntil([] { return Form1->StaticText1->text() == "12345"; }));
    EXPECT_EQ(Form1->StaticText2->text(), QStringLiteral("4"));

    controller.write(framed({0xA1, 0x02, 0x00, 0x00, 0x2A}) +
                     framed({0xA1, 0x03, 0x00, 0x00, 0x2B}));
    EXPECT_TRUE(processEventsUntil([] { return Form1->StaticText1->text() == "43"; }));
    EXPECT_EQ(Form1->StaticText2->text(), QStringLiteral("2"));
}

// A corrupted length byte of 255 costs one frame, not the connection.
TEST_F(LinkTest, aFrameAnnouncing255BytesDoesNotSilenceReception)
{
    QByteArray garbled = QByteArray::fromHex("807FFF");
    for (int i = 0; i < 255; ++i)
        garbled.append(char(0xA1 + i));
    controller.write(garbled + framed({0xA1, 0x08, 0x00, 0x00, 0x2A}));
    EXPECT_TRUE(processEventsUntil([] { return Form1->StaticText1->text() == "42"; }));
    EXPECT_EQ(Form1->StaticText2->text(), QStringLiteral("SN"));
}

} // namespace
