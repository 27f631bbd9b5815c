// The monitor connected to the simulator when the line or the controller misbehaves.

#include "scenario_fixture.h"

namespace {

const QString warning =
    QStringLiteral("Controller is turned off or communication cable is disconnected.\r\n"
                   "Make sure Controller is powered on and communication cable is connected.");

bool warned(const RecordingPresenter& boxes)
{
    return !boxes.boxes.empty() && boxes.boxes.front().text == warning;
}

TEST_F(Scenario, aControllerThatFallsSilentIsWarnedOfAndDisconnected)
{
    startConnected();
    simulator->fallSilent();
    ASSERT_TRUE(simulator->waitUntilShown("fell silent"));

    EXPECT_TRUE(runEventsUntil([&] { return warned(boxes); }, deadline));
    EXPECT_TRUE(runEventsUntil([] { return !connected(); }, deadline));
    EXPECT_TRUE(looksDisconnected());
    EXPECT_EQ(boxes.boxes.size(), 1u);

    // Once it answers again, Connect brings the count back.
    simulator->answerAgain();
    ASSERT_TRUE(simulator->waitUntilShown("answering again"));
    clickToggle();
    EXPECT_TRUE(countIsLive());
}

TEST_F(Scenario, garbageAndSplitFramesLeaveTheDisplayFollowingTheValidFrames)
{
    startConnected({"--rate", "50", "--count-rate", "50", "--garbage", "--split", "--seed", "7"});
    std::vector<int> counts;
    runEventsUntil(
        [&] {
            const std::optional<int> count = shownCount();
            if (count && (counts.empty() || counts.back() != *count))
                counts.push_back(*count);
            return counts.size() >= 30;
        },
        deadline);
    EXPECT_GE(counts.size(), 30u);
    // A frame read out of step would show a count from nowhere.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_LT(counts.back() - counts.front(), 1000);
    EXPECT_EQ(Form1->StaticText2->text(), QStringLiteral("0.5"));
    EXPECT_TRUE(connected());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Scenario, aControllerThatHangsUpIsReleasedAndTheWatchdogRecovers)
{
    // Late enough that the count is seen live first, also on a slow machine or under emulation.
    startConnected({"--hang-up-after", "6"});
    ASSERT_TRUE(simulator->lineHeldOpen());
    ASSERT_TRUE(simulator->waitUntilShown("hung up the line"));

    // Released at once, so nothing is left to signal readable without end; the link stays up
    // until the watchdog drops it.
    EXPECT_TRUE(runEventsUntil([&] { return !simulator->lineHeldOpen(); }, deadline));
    EXPECT_TRUE(connected());
    EXPECT_TRUE(runEventsUntil([&] { return warned(boxes); }, deadline));
    EXPECT_TRUE(runEventsUntil([] { return !connected(); }, deadline));
    EXPECT_TRUE(looksDisconnected());
    // The disconnect's pause command meets the dead line; its error follows the warning.
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(boxes.boxes[1].text.startsWith(QStringLiteral("WriteFile function failed")))
        << boxes.boxes[1].text.toStdString();

    // A new controller on a new line: Refresh, pick it, Connect.
    startSimulator({});
    QTest::mouseClick(Form2->Button2, Qt::LeftButton);
    Form2->ComComboBox1->setCurrentIndex(0);
    clickToggle();
    EXPECT_TRUE(connected());
    EXPECT_TRUE(countIsLive());
}

} // namespace
