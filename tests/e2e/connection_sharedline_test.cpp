#include "e2e/connection_fixture.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// What takes a second user of the line, which only a Linux pseudo-terminal allows.

namespace {

TEST_F(ConnectionTest, aWriteFailingAfterTheOpenLeavesThePortOpenAndTheNextClickDisconnects)
{
    // Another user of the line suspends its output (as a received XOFF would), so the pause
    // command cannot be written before the write time-out; neither the open nor a purge resumes it.
    const int stopper =
        ::open(line.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(stopper, 0);
    ASSERT_EQ(::tcflow(stopper, TCOOFF), 0);
    Look designedButOpen = Look::now();
    designedButOpen.toggle = "Disconnect";

    clickToggle();

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(isWriteFailure(boxes.boxes[0])) << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(connected());
    EXPECT_FALSE(Form1->ComPort1->TriggersOnRxChar());
    EXPECT_EQ(Look::now(), designedButOpen);

    ASSERT_EQ(::tcflow(stopper, TCOON), 0);
    startController();
    runEventsFor(100ms);
    clickToggle();
    EXPECT_FALSE(connected());
    EXPECT_EQ(Look::now(), disconnectedLook);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    ::close(stopper);
}

} // namespace
