/*
 * Runs the simulator as a separate program and talks to it in raw bytes over its line, with the
 * test in the monitor's place. The simulator prints the path of its line first, so connect() has
 * to succeed before anything is sent or read. Replies are compared byte for byte or passed through
 * the real frame receiver and decoder to get status reports. The simulator's standard error and
 * exit code complete the picture, and both are mostly read after it has ended. The table near the
 * end covers starts that end at once.
 */
#include "link/FrameReceiver.h"
#include "link/Messages.h"
#include "support/ProcessSignal.h"
#include "support/PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The simulator program, with the test on the monitor's side of its line.
class SimulatorProcess {
public:
    // Returns without waiting for the program; a start that fails shows up in connect() as an
    // empty path.
    explicit SimulatorProcess(const QStringList& arguments)
    {
        process_.start(QStringLiteral(REELTALLY_SIM_PROGRAM), arguments);
    }

    ~SimulatorProcess()
    {
        // The line is closed and a program still running is killed, so a failed assertion leaves
        // no process behind. Tests that check an orderly end call stop() or finish() themselves.
        if (line_ >= 0)
            ::close(line_);
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Reads the line's path, the program's first line of output, and opens it.
    bool connect()
    {
        // Ends with a whole line, or when nothing more comes for five seconds or the program has
        // ended. In the latter cases the path stays empty.
        while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
        }
        path_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
        if (path_.isEmpty())
            return false;
        // O_NOCTTY keeps the terminal from becoming the test's controlling one, and O_NONBLOCK
        // keeps a read without data from hanging.
        line_ = ::open(path_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return line_ >= 0;
    }

    const QString& path() const { return path_; }

    // Closes the monitor's side and opens it again with nothing stale queued, as a reconnect.
    bool reopen()
    {
        ::close(line_);
        line_ = ::open(path_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // Drops the bytes waiting in both directions, so reports sent while nobody read do not
        // appear as new ones.
        return line_ >= 0 && tcflush(line_, TCIOFLUSH) == 0;
    }

    // A fatal assertion needs a function that returns void, so a short write is recorded as a
    // failure but the caller goes on.
    void send(Bytes bytes) const
    {
        ASSERT_EQ(::write(line_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // What arrives until count bytes are in or the time is up.
    Bytes read(std::size_t count, std::chrono::milliseconds limit) const
    {
        // Stops as soon as count bytes are in, yet takes whatever a single read delivers. The
        // result can therefore be longer than count, and a comparison with an exact reply then
        // also fails on extra bytes.
        Bytes bytes;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (bytes.size() < count && std::chrono::steady_clock::now() < end) {
            // Waits in slices of 10 ms so that the time limit is looked at again even while the
            // line is quiet.
            pollfd event{line_, POLLIN, 0};
            if (::poll(&event, 1, 10) <= 0)
                continue;
            std::uint8_t buffer[512];
            const ssize_t n = ::read(line_, buffer, sizeof buffer);
            if (n > 0)
                bytes.insert(bytes.end(), buffer, buffer + n);
            else if (n <= 0 && errno != EAGAIN)
                break;
        }
        return bytes;
    }

    // No result reaches SIZE_MAX, so this listens for the whole duration unless the line fails.
    // Tests use it both to drain the line and to prove silence.
    Bytes readFor(std::chrono::milliseconds duration) const { return read(SIZE_MAX, duration); }

    // Waits for status reports; the first one comes at once when monitoring starts.
    std::vector<StatusMessage> statusReports(std::size_t count, std::chrono::milliseconds limit)
    {
        std::vector<StatusMessage> reports;
        const auto end = std::chrono::steady_clock::now() + limit;
        // Asking for one byte returns with the first chunk that arrives, so reports are decoded as
        // they come and not after a fixed wait.
        while (reports.size() < count && std::chrono::steady_clock::now() < end)
            for (const StatusMessage& report : reportsIn(read(1, 50ms)))
                reports.push_back(report);
        return reports;
    }

    // The receiver is a member and keeps its state between calls, so a frame cut in two by
    // separate reads is still completed. Messages other than status reports are dropped.
    std::vector<StatusMessage> reportsIn(const Bytes& bytes)
    {
        std::vector<StatusMessage> reports;
        receiveBytes(receiver_, bytes, [&](std::span<const std::uint8_t> frame) {
            const Message message = decodeMessage(frame);
            if (const auto* status = std::get_if<StatusMessage>(&message))
                reports.push_back(*status);
        });
        return reports;
    }

    [[nodiscard]] bool signal(int number) const { return signalRunning(process_, number); }

    // SIGTERM, then the exit code.
    int stop()
    {
        process_.terminate();
        return finish();
    }

    // Returns -1 for a program that does not end within five seconds or that crashed, which no
    // expected exit code equals.
    int finish()
    {
        if (!process_.waitForFinished(5000))
            return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

    // Takes the text out of the process's buffer, so a second call returns only what came since.
    // Tests that search it more than once keep a copy.
    QByteArray errors() { return process_.readAllStandardError(); }

    // Looks without waiting. poll reports POLLHUP whether or not it was asked for, and it is set
    // once the far side of the terminal is closed.
    bool lineHungUp() const
    {
        pollfd event{line_, POLLIN, 0};
        return ::poll(&event, 1, 0) == 1 && (event.revents & POLLHUP);
    }

private:
    QProcess process_;
    QString path_;
    // -1 means not open, which the destructor checks for.
    int line_ = -1;
    // The receiver has to be told to hunt for a frame start before its first byte, hence the
    // initializer that runs restartHunt().
    ReceiveState receiver_ = [] {
        ReceiveState s;
        s.restartHunt();
        return s;
    }();
};

// The simulator's default replies as whole frames: 80 7F, then 5 and five bytes. The serial number
// is 0x123456, and the warranty start 0x7E45 with day 7 is 2020/05/07.
const Bytes serialReport{0x80, 0x7F, 0x05, 0xA2, 0x00, 0x12, 0x34, 0x56};
const Bytes warrantyReport{0x80, 0x7F, 0x05, 0xA3, 0x00, 0x7E, 0x45, 0x07};

TEST(SimProgram, answersTheHandshakeByteExactAndSendsNothingElseUntilMonitoring)
{
    SimulatorProcess sim({});
    ASSERT_TRUE(sim.connect());
    EXPECT_TRUE(sim.path().startsWith("/dev/pts/")) << sim.path().toStdString();
    sim.send({CmdMonitor, 0});
    sim.send({CmdRequestSerial, 0});
    EXPECT_EQ(sim.read(8, 2s), serialReport);
    sim.send({CmdRequestWarranty, 0});
    EXPECT_EQ(sim.read(8, 2s), warrantyReport);
    // Both requests are answered and monitoring is off, so the line must now stay quiet.
    EXPECT_EQ(sim.readFor(300ms), Bytes{});

    EXPECT_EQ(sim.stop(), 0);
    // Read after the program has ended, so the log is complete.
    const QByteArray log = sim.errors();
    EXPECT_TRUE(log.contains("04 00  CmdRequestSerial 0: send the serial number"))
        << log.constData();
    EXPECT_TRUE(log.contains("05 00  CmdRequestWarranty 0")) << log.constData();
}

TEST(SimProgram, reportsStatusOnlyWhileMonitoringIsOn)
{
    SimulatorProcess sim({"--rate", "50", "--selector", "5"});
    ASSERT_TRUE(sim.connect());
    sim.send({CmdMonitor, 1});
    // At 50 reports a second five take about a tenth of a second; the limit of three is for a slow
    // machine.
    const auto reports = sim.statusReports(5, 3s);
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports.back().selector, 5);
    EXPECT_GE(reports.back().count, reports.front().count);

    sim.send({CmdMonitor, 0});
    sim.readFor(200ms); // what was already on its way
    EXPECT_EQ(sim.readFor(500ms), Bytes{});
    sim.send({CmdMonitor, 1});
    // One report is enough to show that monitoring came back after the pause.
    EXPECT_EQ(sim.statusReports(1, 2s).size(), 1u);
}

TEST(SimProgram, aCountStepAddsToEveryReportAndTheSelectorStepsOnItsOwn)
{
    // With a count rate of 0 the count grows by the step alone, so neighbouring reports differ by
    // exactly 37 and a lost report would show. The selector moves every 0.2 s, about ten reports
    // at this rate.
    SimulatorProcess sim(
        {"--rate", "50", "--count-rate", "0", "--count-step", "37", "--selector-every", "0.2"});
    ASSERT_TRUE(sim.connect());
    sim.send({CmdMonitor, 1});
    // Forty reports cover about 0.8 s, long enough for the three different selectors asked for
    // below.
    const auto reports = sim.statusReports(40, 3s);
    ASSERT_EQ(reports.size(), 40u);
    std::vector<std::uint8_t> selectors{reports.front().selector};
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].count, reports[i - 1].count + 37);
        // Records a selector only when it changes, which leaves the sequence of codes without the
        // repeats.
        if (reports[i].selector != selectors.back())
            selectors.push_back(reports[i].selector);
    }
    // Up through the codes that have a text, about once every ten reports.
    ASSERT_GE(selectors.size(), 3u);
    EXPECT_EQ(selectors[1], selectors[0] + 1);
}

TEST(SimProgram, keepsTheLineUpWhileNoMonitorIsConnected)
{
    SimulatorProcess sim({"--rate", "120"});
    ASSERT_TRUE(sim.connect());
    sim.send({CmdMonitor, 1});
    // Each reopen leaves the line without a monitor for a moment, and the reports of the half
    // second in between are not read by anyone.
    ASSERT_TRUE(sim.reopen());
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(sim.reopen());
    sim.send({CmdMonitor, 0});
    // Drains the reports sent before the pause took effect, so that the next eight bytes can be
    // compared with the serial report alone.
    sim.readFor(200ms);
    sim.send({CmdRequestSerial, 0});
    EXPECT_EQ(sim.read(8, 2s), serialReport);
    EXPECT_EQ(sim.stop(), 0);
}

TEST(SimProgram, resetAndStepsShowInTheReportsThatFollow)
{
    SimulatorProcess sim({"--rate", "50", "--count-rate", "1000"});
    ASSERT_TRUE(sim.connect());
    sim.send({CmdMonitor, 1});
    // Gives the count time to grow, so that a reset can be told from a count that was low anyway.
    std::this_thread::sleep_for(600ms);

    // As the monitor steps: pause the reports, step, resume.
    sim.send({CmdMonitor, 0});
    // These are the reports queued since monitoring began; the last of them holds the highest
    // count before the reset.
    const auto before = sim.reportsIn(sim.readFor(200ms));
    ASSERT_FALSE(before.empty());
    sim.send({CmdResetCount, 0});
    sim.send({CmdStep, 1});
    sim.send({CmdStep, 1});
    sim.send({CmdStep, 0});
    sim.send({CmdMonitor, 1});
    const auto after = sim.statusReports(1, 2s);
    ASSERT_EQ(after.size(), 1u);
    // The selector starts at 1, so two steps up and one down leave it at 2.
    EXPECT_EQ(after[0].selector, 2);
    EXPECT_LT(after[0].count, before.back().count);

    sim.send({CmdMonitor, 0});
    sim.readFor(200ms);
    sim.send({CmdStep, 0});
    sim.send({CmdStep, 0});
    sim.send({CmdMonitor, 1});
    const auto wrapped = sim.statusReports(1, 2s);
    ASSERT_EQ(wrapped.size(), 1u);
    // From 2 the first step down gives 1 and the second wraps around to 8.
    EXPECT_EQ(wrapped[0].selector, 8);
}

TEST(SimProgram, serviceWritesSurviveARestartThroughTheStateFile)
{
    QTemporaryDir dir;
    const QString state = dir.filePath("controller.state");
    {
        // The inner block ends the first simulator before the file is read and a second one is
        // started on it.
        SimulatorProcess sim({"--state", state});
        ASSERT_TRUE(sim.connect());
        // Serial number 0xABCDEF, warranty start 2024/12/31 (packed 0x7E8C).
        for (const Bytes& command : std::vector<Bytes>{{0x5A, 0xEF},
                                                       {0x5B, 0xCD},
                                                       {0x5C, 0xAB},
                                                       {0x6A, 31},
                                                       {0x6B, 0x8C},
                                                       {0x6C, 0x7E}}) {
            sim.send(command);
            std::this_thread::sleep_for(5ms);
        }
        sim.send({CmdRequestSerial, 0});
        EXPECT_EQ(sim.read(8, 2s), (Bytes{0x80, 0x7F, 0x05, 0xA2, 0x00, 0xAB, 0xCD, 0xEF}));
        EXPECT_EQ(sim.stop(), 0);
    }
    QFile file(state);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // 11259375 is 0xABCDEF in decimal, and the date appears unpacked.
    EXPECT_TRUE(text.contains("serial=11259375\nwarranty=2024/12/31\n")) << text.constData();

    // Started without any service write, so the values it answers with can only come from the
    // file.
    SimulatorProcess restarted({"--state", state});
    ASSERT_TRUE(restarted.connect());
    restarted.send({CmdRequestSerial, 0});
    EXPECT_EQ(restarted.read(8, 2s), (Bytes{0x80, 0x7F, 0x05, 0xA2, 0x00, 0xAB, 0xCD, 0xEF}));
    restarted.send({CmdRequestWarranty, 0});
    EXPECT_EQ(restarted.read(8, 2s), (Bytes{0x80, 0x7F, 0x05, 0xA3, 0x00, 0x7E, 0x8C, 31}));
}

TEST(SimProgram, garbageAndSplitFramesLeaveEveryStatusReportReadable)
{
    SimulatorProcess sim({"--rate", "100", "--garbage", "--split", "--seed", "9"});
    ASSERT_TRUE(sim.connect());
    sim.send({CmdMonitor, 1});
    const Bytes line = sim.readFor(1s);
    sim.send({CmdMonitor, 0});
    // A fresh receiver for bytes collected in one go; it has to skip the junk and join the split
    // frames.
    ReceiveState receiver;
    receiver.restartHunt();
    std::size_t reports = 0;
    receiveBytes(receiver, line, [&](std::span<const std::uint8_t> frame) {
        // Junk taken for a frame would decode to something other than a status report and fail
        // here.
        EXPECT_TRUE(std::holds_alternative<StatusMessage>(decodeMessage(frame)));
        ++reports;
    });
    EXPECT_GE(reports, 10u);
    // A status frame is eight bytes long, so more bytes than eight per report means there was junk
    // to skip. Without this the test could pass on a clean line.
    EXPECT_GT(line.size(), reports * 8) << "no junk between the frames";
}

TEST(SimProgram, fallsSilentAndHangsUpWhenAsked)
{
    SimulatorProcess sim({"--rate", "50", "--silent-after", "0.5", "--hang-up-after", "1.5"});
    ASSERT_TRUE(sim.connect());
    sim.send({CmdMonitor, 1});
    EXPECT_EQ(sim.statusReports(1, 2s).size(), 1u);
    // Together with the drain below this passes the half second after which the simulator falls
    // silent, while the request that follows still comes before the hang-up at 1.5 s.
    std::this_thread::sleep_for(600ms);
    sim.readFor(100ms);
    sim.send({CmdRequestSerial, 0});
    EXPECT_EQ(sim.readFor(300ms), Bytes{});
    // The simulator ends by itself after hanging up, so it is only waited for and not terminated.
    EXPECT_EQ(sim.finish(), 0);
    EXPECT_TRUE(sim.lineHungUp());
    EXPECT_TRUE(sim.errors().contains("hung up the line"));
}

TEST(SimProgram, fallsSilentOnSigusr1AndAnswersAgainOnSigusr2)
{
    SimulatorProcess sim({"--rate", "50"});
    ASSERT_TRUE(sim.connect());
    sim.send({CmdMonitor, 1});
    ASSERT_EQ(sim.statusReports(1, 2s).size(), 1u);

    ASSERT_TRUE(sim.signal(SIGUSR1));
    sim.readFor(300ms); // what was already on its way
    sim.send({CmdRequestSerial, 0});
    EXPECT_EQ(sim.readFor(500ms), Bytes{});

    ASSERT_TRUE(sim.signal(SIGUSR2));
    // Monitoring was never turned off, so the reports come back without a new CmdMonitor 1.
    EXPECT_EQ(sim.statusReports(3, 3s).size(), 3u);
    sim.send({CmdMonitor, 0});
    sim.readFor(300ms);
    sim.send({CmdRequestSerial, 0});
    EXPECT_EQ(sim.read(8, 2s), serialReport);
    EXPECT_EQ(sim.stop(), 0);
    const QByteArray log = sim.errors();
    EXPECT_TRUE(log.contains("fell silent, as signalled (SIGUSR1)")) << log.constData();
    EXPECT_TRUE(log.contains("answering again")) << log.constData();
}

// Here the test owns the pseudo-terminal and the simulator opens its slave side, so the path it
// prints is the one it was given.
TEST(SimProgram, drivesAnExistingSerialDeviceWithPort)
{
    PseudoTerminal device;
    SimulatorProcess sim({"--port", device.slavePath()});
    ASSERT_TRUE(sim.connect());
    EXPECT_EQ(sim.path(), device.slavePath());
    // The length is given because the second byte is 0 and would otherwise end the string.
    device.write(QByteArray("\x04\x00", 2));
    EXPECT_EQ(device.readAllFor(500ms),
              QByteArray(reinterpret_cast<const char*>(serialReport.data()), 8));

    // The device goes away under it: an error naming the device, not a busy loop.
    device.hangUp();
    // The simulator has to notice the loss by itself and exit with 1 within finish()'s five
    // seconds.
    EXPECT_EQ(sim.finish(), 1);
    EXPECT_TRUE(sim.errors().contains(device.slavePath().toLocal8Bit()));
}

TEST(SimProgram, publishesALinkAndRemovesItOnExit)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "publishing in /dev needs root";
    // The process id in the name keeps runs at the same time apart.
    const QString link = QStringLiteral("/dev/ttyREELTEST%1").arg(getpid());
    {
        SimulatorProcess sim({"--link", link});
        ASSERT_TRUE(sim.connect());
        EXPECT_EQ(sim.path(), link);
        EXPECT_TRUE(QFile::symLinkTarget(link).startsWith("/dev/pts/"));
        sim.send({CmdRequestSerial, 0});
        EXPECT_EQ(sim.read(8, 2s), serialReport);
        EXPECT_EQ(sim.stop(), 0);
    }
    struct stat gone {};
    // lstat looks at the link itself and does not follow it, so a leftover link would be found
    // even though its pseudo-terminal is gone.
    EXPECT_NE(lstat(link.toLocal8Bit().constData(), &gone), 0);
}

// One start that ends at once. The name becomes part of the test's name, where googletest allows
// no spaces or punctuation, and says is a piece of the output, not all of it.
struct ExitCase {
    const char* name;
    QStringList arguments;
    int exitCode;
    const char* says;
};

class SimProgramExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(SimProgramExit, givesTheExitCodeAndAClearMessage)
{
    const ExitCase& c = GetParam();
    QProcess process;
    process.start(QStringLiteral(REELTALLY_SIM_PROGRAM), c.arguments);
    // False also when the program could not be started at all.
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), c.exitCode);
    // Both streams are joined, so the table does not need to say which of them carries the
    // message.
    const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
    EXPECT_TRUE(output.contains(c.says)) << output.constData();
}

// Exit code 2 stands for a command line that is refused, 1 for a device, state file or link that
// cannot be used, and 0 for the help text. The two link cases name things that exist on a Linux
// system and must not be replaced: a device file, and a link that does not lead to a
// pseudo-terminal.
INSTANTIATE_TEST_SUITE_P(
    Table, SimProgramExit,
    ::testing::Values(
        ExitCase{"help", {"--help"}, 0, "Usage: reeltally-sim [OPTION]..."},
        ExitCase{"unknownOption", {"--fast"}, 2, "reeltally-sim: unknown option --fast"},
        ExitCase{"rateAboveTheLine", {"--rate", "500"}, 2, "--rate needs"},
        ExitCase{"missingDevice",
                 {"--port", "/dev/ttyREELMISSING"},
                 1,
                 "reeltally-sim: cannot open /dev/ttyREELMISSING: No such file or directory"},
        ExitCase{"notASerialPort",
                 {"--port", "/dev/null"},
                 1,
                 "reeltally-sim: cannot use /dev/null: it is not a serial port"},
        ExitCase{"stateFileThatCannotBeWritten",
                 {"--state", "/nonexistent/state"},
                 1,
                 "reeltally-sim: /nonexistent/state: cannot write the state file: No such file or "
                 "directory"},
        ExitCase{"linkOverAFile",
                 {"--link", "/dev/null"},
                 1,
                 "cannot publish /dev/null: a file of that name exists and is not a link"},
        ExitCase{"linkOverASystemLink",
                 {"--link", "/dev/stdout"},
                 1,
                 "cannot publish /dev/stdout: it is a link to /proc/self/fd/1, not to a "
                 "pseudo-terminal"}),
    [](const auto& info) { return info.param.name; });

// An unreadable value must end the start with exit code 1 and a message giving the file and the
// line, not fall back to a default serial number.
TEST(SimProgram, aBrokenStateFileStopsTheStartWithItsLine)
{
    QTemporaryDir dir;
    const QString state = dir.filePath("state");
    QFile file(state);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("serial=lots\n");
    // Closing writes out the buffered text before the simulator reads the file.
    file.close();
    QProcess process;
    process.start(QStringLiteral(REELTALLY_SIM_PROGRAM), {"--state", state});
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains(
        (state + ": line 1: the serial number").toLocal8Bit()));
}

} // namespace
