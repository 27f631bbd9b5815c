#include "e2e/connection_fixture.h"
#include "support/Wine.h"

#include <QRegularExpression>

namespace {

const QRegularExpression
    openFailure(QStringLiteral(R"(^Unable to open com port \(Error: [1-9]\d*\)$)"));

constexpr Command pause{CmdMonitor, 0};
constexpr Command requestSerial{CmdRequestSerial, 0};

bool isOpenFailure(const ModalBox& box)
{
    return box.kind == ModalBox::Kind::ErrorBox && openFailure.match(box.text).hasMatch();
}

TEST_F(ConnectionTest, connectPausesWaitsAndRequestsTheSerialNumberWithEventsOffMeanwhile)
{
    // Status bytes sent during the pause after the open must never reach the receiver; the
    // serial number sent after the request must.
    startController([](FakeController& controller, const Command& command) {
        if (command == pause)
            controller.send(statusFrame(2, 4242));
        else if (command == requestSerial)
            controller.send(serialNumberFrame(1193046));
    });

    clickToggle();

    EXPECT_TRUE(connected());
    EXPECT_EQ(Look::now(), connectedLook);
    ASSERT_TRUE(runEventsUntil([] { return Form2->Edit1->text() == "1193046"; }, 2s));
    EXPECT_EQ(Form1->StaticText1->text(), "88888");
    EXPECT_EQ(Form1->StaticText2->text(), "8.8");
    EXPECT_EQ(LedState[1], LedDim);

    const auto commands = controller->commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0].command, pause);
    EXPECT_EQ(commands[1].command, requestSerial);
    EXPECT_GE(commands[1].at - commands[0].at, 200ms - readerLatency);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ConnectionTest, disconnectShowsDisconnectedLookKeepsTextsAndPausesBeforeClosing)
{
    connectToStreamingController();
    const QString count = Form1->StaticText1->text();
    const QString selector = Form1->StaticText2->text();

    clickToggle();

    EXPECT_FALSE(connected());
    EXPECT_EQ(Look::now(), disconnectedLook);
    EXPECT_EQ(Form1->StaticText1->text(), count);
    EXPECT_EQ(Form1->StaticText2->text(), selector);
    EXPECT_FALSE(Form1->ComPort1->TriggersOnRxChar());
    ASSERT_TRUE(runEventsUntil([this] { return controller->lineClosedAt().has_value(); }, 1s));
    const auto commands = controller->commands();
    EXPECT_EQ(commands.back().command, pause);
    EXPECT_GE(*controller->lineClosedAt() - commands.back().at, 100ms - readerLatency);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ConnectionTest, reconnectKeepsTheWatchdogCount)
{
    startController();
    clickToggle();
    WatchdogCount = 7;
    clickToggle();
    clickToggle();

    EXPECT_TRUE(connected());
    EXPECT_EQ(WatchdogCount, 7);
}

TEST_F(ConnectionTest, failedOpenWithNoPortPickedLeavesConnectAndTriesAgainOnTheNextClick)
{
    Form2->ComComboBox1->clear();
    Receiver.SyncState = 2;
    Receiver.InFrame = true;
    Receiver.FrameBuffer.size = 3;
    Receiver.ExpectedLength = 9;
    const Look designed = Look::now();

    clickToggle();

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(isOpenFailure(boxes.boxes[0])) << boxes.boxes[0].text.toStdString();
    EXPECT_FALSE(connected());
    EXPECT_EQ(Form2->Button1->text(), "Connect");
    EXPECT_EQ(Look::now(), designed);
    EXPECT_FALSE(Form1->ComPort1->TriggersOnRxChar());
    EXPECT_EQ(Form1->ComPort1->Port(), "");
    EXPECT_EQ(Receiver.SyncState, 1);
    EXPECT_FALSE(Receiver.InFrame);
    EXPECT_EQ(Receiver.FrameBuffer.size, 0);
    EXPECT_EQ(Receiver.ExpectedLength, 9);

    clickToggle();
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(isOpenFailure(boxes.boxes[1]));
    EXPECT_EQ(Form2->Button1->text(), "Connect");
}

TEST_F(ConnectionTest, aPortHeldByAnotherProgramFailsToOpenAndNothingIsSent)
{
    if (runsUnderWine())
        GTEST_SKIP() << "Wine lets a second handle open a COM port";
    startController();
    TComPort holder;
    holder.setPort(line.slavePath());
    holder.open();
    const Look designed = Look::now();

    clickToggle();

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(isOpenFailure(boxes.boxes[0])) << boxes.boxes[0].text.toStdString();
    EXPECT_FALSE(connected());
    EXPECT_EQ(Look::now(), designed);
    runEventsFor(100ms);
    EXPECT_TRUE(controller->commands().empty());
}

TEST_F(ConnectionTest, disconnectFromADeadLineShowsTheErrorAndStillClosesThePort)
{
    connectToStreamingController();
    controller->hangUp();
    runEventsFor(100ms);

    clickToggle();

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(isWriteFailure(boxes.boxes[0])) << boxes.boxes[0].text.toStdString();
    EXPECT_FALSE(connected());
    EXPECT_FALSE(Form1->ComPort1->TriggersOnRxChar());
    EXPECT_EQ(Look::now(), disconnectedLook);
}

} // namespace
