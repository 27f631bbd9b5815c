#include "e2e/connection_fixture.h"

#include <fcntl.h>
#include <thread>
#include <unistd.h>

// What takes a second user of the line, which only a Linux pseudo-terminal allows.

namespace {

// The driver moves written bytes on towards the far end a little later, which frees room
// again: fill until a pause frees none.
void fillUntilFull(int handle)
{
    const char zeros[256] = {};
    bool accepted = true;
    while (accepted) {
        accepted = false;
        while (::write(handle, zeros, sizeof zeros) > 0)
            accepted = true;
        std::this_thread::sleep_for(20ms);
    }
}

TEST_F(ConnectionTest, aWriteFailingAfterTheOpenLeavesThePortOpenAndTheNextClickDisconnects)
{
    // Another user of the line fills its queue towards the controller, so the pause command
    // cannot be written before the write time-out.
    const int filler =
        ::open(line.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    fillUntilFull(filler);
    Look designedButOpen = Look::now();
    designedButOpen.toggle = "Disconnect";

    clickToggle();

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(isWriteFailure(boxes.boxes[0])) << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(connected());
    EXPECT_FALSE(Form1->ComPort1->TriggersOnRxChar());
    EXPECT_EQ(Look::now(), designedButOpen);

    startController(); // drains the queue
    runEventsFor(100ms);
    clickToggle();
    EXPECT_FALSE(connected());
    EXPECT_EQ(Look::now(), disconnectedLook);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    ::close(filler);
}

} // namespace
