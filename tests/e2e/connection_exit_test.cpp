#include "e2e/connection_fixture.h"

namespace {

constexpr Command pause{CmdMonitor, 0};

TEST_F(ConnectionTest, exitWhileClosedSendsNothing)
{
    startController();
    clickToggle();
    clickToggle();
    runEventsFor(50ms);
    const std::size_t sent = controller->commands().size();
    Form1->show();

    EXPECT_TRUE(Form1->close());

    runEventsFor(150ms);
    EXPECT_EQ(controller->commands().size(), sent);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ConnectionTest, exitWhileOpenPausesTheDeviceLastThenClosesThePort)
{
    connectToStreamingController();
    Form1->show();
    const Look before = Look::now();

    EXPECT_TRUE(Form1->close());

    EXPECT_FALSE(connected());
    EXPECT_EQ(Look::now(), before);
    ASSERT_TRUE(runEventsUntil([this] { return controller->lineClosedAt().has_value(); }, 1s));
    const auto commands = controller->commands();
    EXPECT_EQ(commands.back().command, pause);
    EXPECT_GE(*controller->lineClosedAt() - commands.back().at, 100ms - readerLatency);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ConnectionTest, exitOnADeadLineShowsTheErrorClosesThePortAndEnds)
{
    connectToStreamingController();
    controller->hangUp();
    runEventsFor(100ms);
    Form1->show();

    EXPECT_TRUE(Form1->close());

    EXPECT_FALSE(Form1->isVisible());
    EXPECT_FALSE(connected());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(isWriteFailure(boxes.boxes[0])) << boxes.boxes[0].text.toStdString();
}

} // namespace
