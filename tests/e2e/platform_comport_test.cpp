#include "platform/Exceptions.h"
#include "platform/TComPort.h"
#include "support/ComPortFailure.h"
#include "support/PseudoTerminal.h"
#include "support/QtPrinters.h"
#include "support/RecordingPresenter.h"
#include "support/Wine.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <QFile>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

void processEventsFor(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 3s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Counts how often a socket notifier fires anywhere in the program: the turns of the event loop
// spent on a port's readable or error path.
class SocketActivity : public QObject {
public:
    SocketActivity() { QCoreApplication::instance()->installEventFilter(this); }
    ~SocketActivity() override { QCoreApplication::instance()->removeEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::SockAct)
            ++count;
        return false;
    }
};

#ifndef _WIN32
// Whether an operator's open of the terminal is refused as a held one: a child that gives up
// root's rights tries it. (qemu-user does not pass TIOCGEXCL on, so root cannot just ask.)
bool refusedToAnOperator(const QByteArray& name)
{
    constexpr uid_t nobody = 65534;
    const pid_t child = ::fork();
    if (child == 0) {
        const bool operatorNow = ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
        const int fd = operatorNow ? ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK) : -1;
        ::_exit(operatorNow && fd < 0 && errno == EBUSY ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Whether a terminal refuses further opens to all but root; root is let in, so it lets an
// operator try (the test's own terminal opened to everyone for it).
bool takenExclusively(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == EBUSY;
    ::close(fd);
    return ::chmod(name.constData(), 0666) == 0 && refusedToAnOperator(name);
}
#endif

const QByteArray statusFrame = QByteArray::fromHex("807f05a10100002a");
const QByteArray command("\x01\x00", 2);

class ComPortOverPty : public ::testing::Test {
protected:
    ComPortOverPty() { port.setPort(line.slavePath()); }

    // A handler that reads what it is told is waiting.
    void readWhatArrives()
    {
        port.OnRxChar = [this](QObject* sender, int count) {
            EXPECT_EQ(sender, &port);
            EXPECT_GE(count, 1);
            received += port.read(count);
        };
    }

    PseudoTerminal line;
    TComPort port;
    QByteArray received;
};

TEST_F(ComPortOverPty, bytesFromTheLineReachTheHandlerAndAreRead)
{
    readWhatArrives();
    port.open();
    ASSERT_TRUE(port.Connected());
    line.write(statusFrame.left(3));
    line.write(statusFrame.mid(3));
    EXPECT_TRUE(processEventsUntil([&] { return received.size() >= statusFrame.size(); }));
    EXPECT_EQ(received, statusFrame);
}

TEST_F(ComPortOverPty, aWritePutsExactlyItsBytesOnTheLineInOneWrite)
{
    port.open();
    port.write(command);
    const auto chunks = line.readFor(300ms);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].bytes, command);
}

TEST_F(ComPortOverPty, operationsOnAClosedPortFailWithPortNotOpen)
{
    port.open();
    port.close();
    EXPECT_FALSE(port.Connected());
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"write", [&] { port.write(command); }},
        {"purge", [&] { port.purge(); }},
        {"read", [&] { port.read(10); }},
    };
    for (const auto& [name, operation] : operations)
        EXPECT_EQ(failureOf(operation), QStringLiteral("Port Not Open")) << name;
    port.close();
}

TEST(ComPortOpen, aMissingDeviceFailsWithTheSystemsErrorNumber)
{
    const struct {
        const char* port;
        const char* text;
    } cases[] = {
#ifdef _WIN32
        // The device namespace has no empty name and no folders.
        {"", "Unable to open com port (Error: 123)"},
        {"COMREELTALLY99", "Unable to open com port (Error: 2)"},
        {"/dev/reeltally-no-such-port", "Unable to open com port (Error: 3)"},
#else
        {"", "Unable to open com port (Error: 2)"},
        {"COMREELTALLY99", "Unable to open com port (Error: 2)"},
        {"/dev/reeltally-no-such-port", "Unable to open com port (Error: 2)"},
#endif
    };
    for (const auto& c : cases) {
        TComPort port;
        port.setPort(QString::fromLatin1(c.port));
        EXPECT_EQ(failureOf([&] { port.open(); }), QString::fromLatin1(c.text)) << c.port;
        EXPECT_FALSE(port.Connected()) << c.port;
    }
}

TEST_F(ComPortOverPty, aPortHeldElsewhereCannotBeOpenedUntilItIsReleased)
{
    if (runsUnderWine())
        GTEST_SKIP() << "Wine lets a second handle open a COM port";
    readWhatArrives();
    port.open();
    TComPort other;
    other.setPort(line.slavePath());

    const QString failure = failureOf([&] { other.open(); });
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Unable to open com port \\(Error: [1-9][0-9]*\\)$"))
            .match(failure)
            .hasMatch())
        << failure.toStdString();
#ifndef _WIN32
    // The number is the refusing call's: the exclusive open for an operator, the device's lock
    // for root, whom the exclusive open lets through.
    const int refusal = geteuid() == 0 ? EWOULDBLOCK : EBUSY;
    EXPECT_EQ(failure, QStringLiteral("Unable to open com port (Error: %1)").arg(refusal));
    // The refused open leaves the holder's exclusive use as it was.
    EXPECT_TRUE(takenExclusively(line.slavePath()));
#endif
    EXPECT_FALSE(other.Connected());

    line.write(statusFrame);
    EXPECT_TRUE(processEventsUntil([&] { return received == statusFrame; }));

    port.close();
    other.open();
    EXPECT_TRUE(other.Connected());
}

TEST_F(ComPortOverPty, bytesArrivingWhileTriggersAreOffAreDiscarded)
{
    readWhatArrives();
    port.setTriggersOnRxChar(false);
    port.open();
    line.write("early");
    processEventsFor(200ms);
    port.setTriggersOnRxChar(true);
    processEventsFor(100ms);
    EXPECT_TRUE(received.isEmpty());

    line.write("late");
    EXPECT_TRUE(processEventsUntil([&] { return received == "late"; })) << received.toStdString();
}

TEST_F(ComPortOverPty, theHandlerNeverRunsInsideAWrite)
{
    bool writing = false;
    port.OnRxChar = [&](QObject*, int count) {
        EXPECT_FALSE(writing);
        received += port.read(count);
    };
    port.open();
    line.write("abc");
    // Let the bytes reach the driver, so that the write's wait finds them readable.
    std::this_thread::sleep_for(20ms);
    writing = true;
    port.write(command);
    writing = false;
    EXPECT_TRUE(processEventsUntil([&] { return received == "abc"; }));
}

TEST_F(ComPortOverPty, theHandlerIsNeverNestedWhenItWritesWhileBytesArrive)
{
    int depth = 0;
    int deepest = 0;
    int calls = 0;
    port.OnRxChar = [&](QObject*, int count) {
        deepest = std::max(deepest, ++depth);
        received += port.read(count);
        if (++calls < 5) {
            line.write(QByteArray(1, char('0' + calls)));
            std::this_thread::sleep_for(20ms);
            port.write(command);
        }
        --depth;
    };
    port.open();
    line.write("0");
    EXPECT_TRUE(processEventsUntil([&] { return received.size() >= 5; }));
    EXPECT_EQ(received, "01234");
    EXPECT_EQ(deepest, 1);
}

// A handler that runs an event loop of its own, as a modal box does: what arrives meanwhile is
// announced once the handler has returned, once, with what the handler left unread.
TEST_F(ComPortOverPty, bytesArrivingWhileTheHandlerRunsAnEventLoopFollowItOnce)
{
    for (const bool handlerReads : {true, false}) {
        SCOPED_TRACE(handlerReads ? "the handler reads" : "the handler never reads");
        TComPort modalPort;
        modalPort.setPort(line.slavePath());
        int depth = 0;
        int deepest = 0;
        std::vector<int> counts;
        QByteArray got;
        modalPort.OnRxChar = [&](QObject*, int count) {
            deepest = std::max(deepest, ++depth);
            counts.push_back(count);
            if (handlerReads)
                got += modalPort.read(count);
            if (counts.size() == 1) {
                line.write("late");
                processEventsFor(100ms);
            }
            --depth;
        };
        modalPort.open();
        line.write("first");
        EXPECT_TRUE(processEventsUntil([&] { return counts.size() >= 2; }));
        processEventsFor(100ms);
        EXPECT_EQ(deepest, 1);
        EXPECT_EQ(counts, (handlerReads ? std::vector{5, 4} : std::vector{5, 9}));
        EXPECT_EQ(got, handlerReads ? "firstlate" : "");
    }
}

TEST_F(ComPortOverPty, anErrorEscapingTheHandlerEndsDeliveryUntilTheNextOpen)
{
    RecordingPresenter boxes;
    int calls = 0;
    port.OnRxChar = [&](QObject*, int count) {
        ++calls;
        received += port.read(count);
        throw EComPort(QStringLiteral("WriteFile function failed"), 5);
    };
    port.open();
    line.write("a");
    EXPECT_TRUE(processEventsUntil([&] { return calls == 1; }));
    line.write("b");
    processEventsFor(200ms);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(port.Connected());

    port.close();
    port.open();
    line.write("c");
    EXPECT_TRUE(processEventsUntil([&] { return calls == 2; }));
    EXPECT_EQ(received.back(), 'c');
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ComPortOverPty, theReadBufferIsCappedAndLosesNothing)
{
    QByteArray sent;
    for (int i = 0; i < 10000; ++i)
        sent += char(i % 251);
    int largestCount = 0;
    bool reading = false;
    // The handler leaves the bytes waiting until the buffer is full, then takes everything.
    port.OnRxChar = [&](QObject*, int count) {
        largestCount = std::max(largestCount, count);
        reading = reading || count >= 4096;
        if (reading)
            received += port.read(count);
    };
    port.open();
    line.write(sent);
    EXPECT_TRUE(processEventsUntil([&] { return received.size() >= sent.size(); }));
    EXPECT_EQ(largestCount, 4096);
    EXPECT_EQ(received, sent);
}

// Connect purges the line while a controller left reporting may still be sending: the purge
// empties what waits, and reading goes on with what comes after it.
TEST_F(ComPortOverPty, readingGoesOnAfterAPurgeWhileBytesArrive)
{
    readWhatArrives();
    port.open();
    // Each purge a little later after bytes were sent than the one before, none on a turn of the
    // events: one of them meets the bytes as they arrive.
    for (int purge = 0; purge < 500; ++purge) {
        line.write(statusFrame);
        const auto sent = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - sent < std::chrono::microseconds(purge * 4))
            ;
        port.purge();
        received.clear();
        line.write(statusFrame);
        if (!processEventsUntil([&] { return received.endsWith(statusFrame); })) {
            ADD_FAILURE() << "nothing was read after purge " << purge;
            break;
        }
    }
}

TEST_F(ComPortOverPty, aStalledWriteFailsAndIsNotSentLater)
{
    port.open();
    // Nobody reads the line: the pseudo-terminal's buffers fill until a write cannot complete.
    const QByteArray filler("\x02\x00", 2);
    QString failure;
    for (int i = 0; i < 200000 && failure.isEmpty(); ++i)
        failure = failureOf([&] { port.write(filler); });
    EXPECT_EQ(failure, QStringLiteral("WriteFile function failed"));
    EXPECT_TRUE(port.Connected());

    line.readUntilQuiet(100ms);
    port.write(command);
    EXPECT_EQ(line.readAllFor(300ms), command);
}

TEST_F(ComPortOverPty, aLineNobodyReadsLosesWhatFindsNoRoomAndHoldsNoWriterUp)
{
    readWhatArrives();
    port.open();
    port.close();
    // The controller goes on sending while the port is closed, far more than a line holds: the
    // line fills, and the rest is lost as on a real line instead of holding the controller up.
    const QByteArray burst(1024, '\x55');
    for (int i = 0; i < 1024; ++i)
        line.write(burst);
    // It reports on: once the port has read out what the line held, its reports come through.
    port.open();
    EXPECT_TRUE(processEventsUntil([&] {
        line.write(statusFrame);
        return received.endsWith(statusFrame);
    }));
    EXPECT_LT(received.size(), 1024 * burst.size());
}

TEST_F(ComPortOverPty, aHungUpLineIsLetGoWithoutSpinningAndFailsAsADeadLine)
{
    readWhatArrives();
    port.open();
    line.hangUp();
    SocketActivity activity;
    processEventsFor(1s);
    EXPECT_LT(activity.count, 10);
    EXPECT_TRUE(port.Connected());
#ifdef _WIN32
    // The system's error of the write to the hung-up terminal (ERROR_NOT_READY); Wine's purge
    // of a terminal reports no failure of its own.
    EXPECT_EQ(failureOf([&] { port.write(command); }),
              QStringLiteral("WriteFile function failed (Error: 21)"));
#else
    EXPECT_EQ(failureOf([&] { port.write(command); }),
              QStringLiteral("WriteFile function failed (Error: 5)"));
    EXPECT_EQ(failureOf([&] { port.purge(); }),
              QStringLiteral("PurgeComm function failed (Error: 5)"));
#endif

    port.close();
    EXPECT_FALSE(port.Connected());
    PseudoTerminal fresh;
    port.setPort(fresh.slavePath());
    port.open();
    fresh.write(statusFrame);
    EXPECT_TRUE(processEventsUntil([&] { return received == statusFrame; }));
}

} // namespace
