// What the operator does with the monitor connected to the simulator, and what crosses the line.

#include "scenario_fixture.h"

namespace {

// The waits here and in startConnected can be satisfied in either order, as the device fields fill
// during the handshake while the count comes after it. The numbers are the simulator's defaults:
// 1193046 is 0x123456.
TEST_F(Scenario, connectingRunsTheHandshakeShowsTheDeviceAndTheCountRises)
{
    startConnected();
    EXPECT_TRUE(looksConnected());
    EXPECT_TRUE(runEventsUntil(
        [] {
            return Form2->Edit1->text() == QStringLiteral("1193046") &&
                   Form2->Edit2->text() == QStringLiteral("2020/05/07");
        },
        deadline));
    EXPECT_EQ(Form1->StaticText2->text(), QStringLiteral("0.5"));

    // The line monitor is another process's output and may lag behind the windows, so the last
    // command of the handshake is waited for before the log is searched.
    ASSERT_TRUE(simulator->waitUntilShown("01 01  CmdMonitor 1"));
    const QByteArray& log = simulator->lineMonitor();
    const qsizetype pause = log.indexOf("01 00  CmdMonitor 0");
    const qsizetype serial = log.indexOf("04 00  CmdRequestSerial");
    const qsizetype warranty = log.indexOf("05 00  CmdRequestWarranty");
    const qsizetype monitor = log.indexOf("01 01  CmdMonitor 1");
    // indexOf gives -1 for a text that is missing. With pause at least 0 and each later position
    // larger than the one before, the chain proves both that all four were logged and that they
    // came in this order.
    EXPECT_TRUE(pause >= 0 && pause < serial && serial < warranty && warranty < monitor)
        << log.constData();
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Scenario, resetBringsTheCountBackDown)
{
    startConnected({"--count-rate", "100"});
    // An empty optional compares less than 300, so a display that is not a number keeps the wait
    // going. No events run before the next line, which can therefore dereference the count.
    ASSERT_TRUE(runEventsUntil([] { return shownCount() >= 300; }, deadline));
    const int before = *shownCount();

    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    EXPECT_TRUE(runEventsUntil([&] { return shownCount() < before; }, deadline));
    EXPECT_TRUE(simulator->waitUntilShown("02 00  CmdResetCount"));
    // Counted only after the wait above, so that 1 means a single click sent a single reset and
    // not that the log was read too early.
    EXPECT_EQ(simulator->shown("02 00  CmdResetCount"), 1);
    EXPECT_TRUE(countIsLive());
}

TEST_F(Scenario, theArrowsStepTheSelectorAndWrapAround)
{
    startConnected({"--selector", "6"});
    ASSERT_EQ(Form1->StaticText2->text(), QStringLiteral("5"));
    // Waits for the text instead of comparing at once, because it changes only when the device
    // reports its selector again. Each click below thus starts from a settled selector.
    const auto selectorShows = [](const char* text) {
        return runEventsUntil([&] { return Form1->StaticText2->text() == text; }, deadline);
    };

    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    EXPECT_TRUE(selectorShows("SN"));
    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    EXPECT_TRUE(selectorShows("0.5"));
    QTest::mouseClick(Form1->SpeedButton2, Qt::LeftButton);
    EXPECT_TRUE(selectorShows("SN"));

    // Each step pauses the reports and resumes them: the handshake's resume and three more.
    ASSERT_TRUE(simulator->waitUntilShown("01 01  CmdMonitor 1", 4));
    // A step is sent between a pause and a resume, so once the fourth resume is in the log all
    // three steps are too and exact counts can be compared.
    EXPECT_EQ(simulator->shown("03 01  CmdStep 1"), 2);
    EXPECT_EQ(simulator->shown("03 00  CmdStep 0"), 1);
    EXPECT_EQ(simulator->shown("01 01  CmdMonitor 1"), 4);
    EXPECT_TRUE(countIsLive());
}

TEST_F(Scenario, disconnectStopsTheCountInGreyAndReconnectRunsTheHandshakeAgain)
{
    startConnected();
    clickToggle();
    EXPECT_FALSE(connected());
    EXPECT_TRUE(looksDisconnected());
    // The first CmdMonitor 0 belongs to the handshake and the second to the disconnect.
    EXPECT_TRUE(simulator->waitUntilShown("01 00  CmdMonitor 0", 2));
    const QString left = Form1->StaticText1->text();
    // Events keep running during this time, so a report still queued would be handled and would
    // change the text.
    runEventsFor(500ms);
    EXPECT_EQ(Form1->StaticText1->text(), left);

    clickToggle();
    EXPECT_TRUE(connected());
    EXPECT_TRUE(looksConnected());
    // The second resume ends the second handshake. The serial request precedes it, which makes the
    // count of 2 below final.
    EXPECT_TRUE(simulator->waitUntilShown("01 01  CmdMonitor 1", 2));
    EXPECT_EQ(simulator->shown("04 00  CmdRequestSerial"), 2);
    EXPECT_TRUE(countIsLive());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Scenario, aServiceWriteOfTheSerialNumberShowsAfterTheNextConnect)
{
    startConnected();
    // The device's own report has to be in before typing starts, since a later one would replace
    // the typed text.
    ASSERT_TRUE(
        runEventsUntil([] { return Form2->Edit1->text() == QStringLiteral("1193046"); }, deadline));
    Form2->show();
    QTest::keyClick(Form2->Edit1, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClicks(Form2->Edit1, QStringLiteral("123456"));
    QTest::keyClick(Form2->Edit1, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(simulator->waitUntilShown("now serial number 123456,"));
    // 123456 is 0x01E240, sent low byte first: 40 under 5A, E2 under 5B and 01 under 5C.
    EXPECT_TRUE(simulator->lineMonitor().contains("5A 40") &&
                simulator->lineMonitor().contains("5B E2") &&
                simulator->lineMonitor().contains("5C 01"))
        << simulator->lineMonitor().constData();

    // Emptied again, so what shows next can only come from the device.
    QTest::keyClick(Form2->Edit1, Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(Form2->Edit1->text().isEmpty());
    // The first click disconnects and the second connects, which makes the handshake ask for the
    // serial number again.
    clickToggle();
    clickToggle();
    EXPECT_TRUE(
        runEventsUntil([] { return Form2->Edit1->text() == QStringLiteral("123456"); }, deadline));
    EXPECT_TRUE(boxes.boxes.empty());
}

} // namespace
