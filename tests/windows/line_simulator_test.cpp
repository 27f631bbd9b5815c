#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "platform/Exceptions.h"
#include "platform/TComPort.h"
#include "support/ComPortFailure.h"
#include "support/ProgramWindows.h"
#include "support/QtPrinters.h"
#include "support/RecordingPresenter.h"
#include "support/RunEvents.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

// The serial port on a Wine COM port whose far end is the controller simulator, a Linux program
// on a pseudo-terminal: wine-session links the port, lists it in the system's serial port map and
// names it in REELTALLY_TEST_PORT.

namespace {

using namespace std::chrono_literals;

const QByteArray monitorOn("\x01\x01", 2);
const QByteArray monitorOff("\x01\x00", 2);
const QByteArray statusHeader("\x80\x7f\x05\xa1", 4);

QString simulatorPort()
{
    return qEnvironmentVariable("REELTALLY_TEST_PORT");
}

const QRegularExpression
    openFailure(QStringLiteral(R"(^Unable to open com port \(Error: [1-9]\d*\)$)"));

class SimulatorLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(simulatorPort().isEmpty()) << "run by wine-session with the simulator";
    }
};

TEST_F(SimulatorLine, theProgramListsThePortConnectsAndShowsTheDeviceAndItsCount)
{
    RecordingPresenter boxes;
    ProgramWindows windows;
    const int listed = Form2->ComComboBox1->findText(simulatorPort());
    ASSERT_GE(listed, 0) << "the system's serial port map lists the port";
    Form2->ComComboBox1->setCurrentIndex(listed);

    Form2->Button1->click();
    ASSERT_TRUE(Form1->ComPort1->Connected());
    EXPECT_TRUE(runEventsUntil([] { return Form2->Edit1->text() == "1193046"; }, 5s));
    EXPECT_TRUE(runEventsUntil([] { return !Form2->Edit2->text().isEmpty(); }, 5s));
    const QString firstCount = Form1->StaticText1->text();
    EXPECT_TRUE(runEventsUntil([&] { return Form1->StaticText1->text() != firstCount; }, 5s))
        << "the status stream goes on";

    Form2->Button1->click();
    EXPECT_FALSE(Form1->ComPort1->Connected());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(SimulatorLine, receivedCharactersReachTheHandlerOnTheMainThreadOneEventAtATime)
{
    TComPort port;
    port.setPort(simulatorPort());
    port.open();
    port.purge();
    QByteArray received;
    bool inHandler = false;
    int nested = 0;
    int outOfRange = 0;
    int otherThread = 0;
    port.OnRxChar = [&](QObject*, int count) {
        nested += inHandler;
        inHandler = true;
        outOfRange += count < 1 || count > 4096;
        otherThread += QThread::currentThread() != QCoreApplication::instance()->thread();
        received += port.read(count);
        // A write from the handler, as the replies of the handshake are written.
        port.write(monitorOn);
        inHandler = false;
    };
    port.write(monitorOn);
    EXPECT_TRUE(runEventsUntil([&] { return received.count(statusHeader) >= 5; }, 5s));
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(outOfRange, 0);
    EXPECT_EQ(otherThread, 0);

    // Switched off, the port reads and drops what arrives; switched on again after a purge, the
    // stream resumes.
    port.setTriggersOnRxChar(false);
    const qsizetype before = received.size();
    runEventsFor(300ms);
    EXPECT_EQ(received.size(), before);
    port.purge();
    port.setTriggersOnRxChar(true);
    EXPECT_TRUE(runEventsUntil([&] { return received.size() > before; }, 5s));

    port.write(monitorOff);
    port.close();
    EXPECT_FALSE(port.Connected());
}

TEST_F(SimulatorLine, anErrorEscapingTheHandlerEndsDeliveryUntilTheNextOpen)
{
    TComPort port;
    port.setPort(simulatorPort());
    int calls = 0;
    port.OnRxChar = [&](QObject*, int count) {
        ++calls;
        port.read(count);
        throw EComPort(QStringLiteral("WriteFile function failed"));
    };
    port.open();
    port.write(monitorOn);
    ASSERT_TRUE(runEventsUntil([&] { return calls > 0; }, 5s));
    runEventsFor(500ms);
    EXPECT_EQ(calls, 1);

    port.close();
    port.open();
    port.write(monitorOn);
    EXPECT_TRUE(runEventsUntil([&] { return calls > 1; }, 5s));
    port.write(monitorOff);
}

TEST(ComPortOnWindows, aPortThatDoesNotExistFailsWithTheSystemsErrorNumber)
{
    for (const QString& name : {QStringLiteral("COM255"), QString()}) {
        TComPort port;
        port.setPort(name);
        EXPECT_TRUE(openFailure.match(failureOf([&] { port.open(); })).hasMatch())
            << name.toStdString();
        EXPECT_FALSE(port.Connected());
        EXPECT_EQ(failureOf([&] { port.write(monitorOff); }), "Port Not Open");
    }
}

} // namespace
