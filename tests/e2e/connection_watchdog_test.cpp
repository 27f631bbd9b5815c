#include "e2e/connection_fixture.h"
#include "platform/PortEnumeration.h"

namespace {

const QString lostLinkWarning =
    QStringLiteral("Controller is turned off or communication cable is disconnected.\r\n"
                   "Make sure Controller is powered on and communication cable is connected.");

constexpr Command pause{CmdMonitor, 0};

bool isWarning(const ModalBox& box)
{
    return box.kind == ModalBox::Kind::MessageDialog && box.caption == "Error" &&
           box.text == lostLinkWarning;
}

void tick(int times)
{
    for (int i = 0; i < times; ++i)
        Form1->Timer1Timer(Form1->Timer1);
}

// A controller that records the commands and never answers.
void silent(FakeController&, const Command&) {}

TEST_F(ConnectionTest, theEleventhTickWarnsAndTheDismissedWarningDisconnects)
{
    startController(silent);
    clickToggle();
    ASSERT_EQ(WatchdogCount, 0);
    Look lookDuringWarning{};
    boxes.onShow = [&](const ModalBox&) { lookDuringWarning = Look::now(); };

    tick(10);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(WatchdogCount, 10);
    tick(1);

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(isWarning(boxes.boxes[0])) << boxes.boxes[0].text.toStdString();
    Look firedLook = connectedLook;
    firedLook.timer = false;
    EXPECT_EQ(lookDuringWarning, firedLook);
    EXPECT_EQ(WatchdogCount, 0);
    EXPECT_FALSE(connected());
    EXPECT_EQ(Look::now(), disconnectedLook);
    runEventsFor(50ms);
    EXPECT_EQ(controller->commands().back().command, pause);
}

TEST_F(ConnectionTest, aStatusStreamResumingUnderTheWarningFeedsTheWatchdogAgain)
{
    FakeController& device = startController(silent);
    clickToggle();
    bool timerRestarted = false;
    int countUnderWarning = -1;
    boxes.onShow = [&](const ModalBox&) {
        device.setStreaming(true);
        runEventsUntil([] { return LedState[1] == LedLit; }, 2s);
        timerRestarted = Form1->Timer1->isEnabled();
        countUnderWarning = WatchdogCount;
        device.setStreaming(false);
    };
    WatchdogCount = 10;

    tick(1);

    EXPECT_TRUE(timerRestarted);
    EXPECT_EQ(countUnderWarning, 0);
    // Dismissing the warning still drops the link, as the operator was told.
    EXPECT_FALSE(connected());
    EXPECT_EQ(Look::now(), disconnectedLook);
}

TEST_F(ConnectionTest, aWarningDismissedAfterTheLinkClosedLeavesItClosed)
{
    // Status messages resume under the first warning and stop again; a second warning comes up
    // over it and disconnects. Dismissing the first must not connect again.
    FakeController& device = startController(silent);
    clickToggle();
    boxes.onShow = [&](const ModalBox&) {
        if (boxes.boxes.size() > 1)
            return;
        device.setStreaming(true);
        runEventsUntil([] { return LedState[1] == LedLit; }, 2s);
        device.setStreaming(false);
        tick(11);
    };
    WatchdogCount = 10;

    tick(1);

    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(isWarning(boxes.boxes[1]));
    EXPECT_FALSE(connected());
    EXPECT_EQ(Look::now(), disconnectedLook);
    runEventsFor(50ms);
    EXPECT_EQ(controller->commandBytes(),
              (std::vector<Command>{pause, {CmdRequestSerial, 0}, pause}));
}

TEST_F(ConnectionTest, aRemovedDeviceIsDroppedByTheWatchdogAndCanBeConnectedAgainOnceBack)
{
    connectToStreamingController();

    controller->hangUp();

    ASSERT_TRUE(runEventsUntil([this] { return boxes.boxes.size() >= 2; }, 8s))
        << boxes.boxes.size();
    EXPECT_TRUE(isWarning(boxes.boxes[0]));
    EXPECT_TRUE(isWriteFailure(boxes.boxes[1])) << boxes.boxes[1].text.toStdString();
    EXPECT_FALSE(connected());
    EXPECT_EQ(Look::now(), disconnectedLook);

    PseudoTerminal pluggedIn;
    FakeController device(pluggedIn);
    setPortSource([&] { return QStringList{pluggedIn.slavePath()}; });
    Form2->Button2->click();
    Form2->ComComboBox1->setCurrentIndex(Form2->ComComboBox1->findText(pluggedIn.slavePath()));
    clickToggle();

    EXPECT_TRUE(connected());
    EXPECT_EQ(Look::now(), connectedLook);
    EXPECT_TRUE(runEventsUntil([&] { return device.commandBytes().size() >= 4; }, 2s));
    EXPECT_EQ(device.commandBytes(),
              (std::vector<Command>{
                  pause, {CmdRequestSerial, 0}, {CmdRequestWarranty, 0}, {CmdMonitor, 1}}));
    EXPECT_EQ(boxes.boxes.size(), 2u);
    clickToggle();
    setPortSource({});
}

TEST(WatchdogTimer, enablingItAgainWhileItRunsKeepsItsPeriod)
{
    // The status stream enables the watchdog's timer far more often than it ticks; a timer that
    // restarted its period on each enable would never tick.
    TTimer timer;
    timer.setInterval(100);
    int ticks = 0;
    timer.OnTimer = [&](QObject*) { ++ticks; };
    timer.setEnabled(true);
    for (int i = 0; i < 20; ++i) {
        runEventsFor(30ms);
        timer.setEnabled(true);
    }
    EXPECT_GT(ticks, 0);
}

} // namespace
