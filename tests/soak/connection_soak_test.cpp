// The monitor against the simulator at the line's full rate, through the real windows and the
// real serial port, for many connect and disconnect cycles with the line's faults: corrupted
// bytes, stray lengths and junk between frames, frames split over several writes, a controller
// that falls silent and one that hangs up. After every fault the monitor must come back, and
// memory and open descriptors must not grow with the cycles.
//
// REELTALLY_SOAK_CYCLES sets the number of cycles (default 150, the CI run; `make soak` runs 500
// or SOAK_CYCLES) and REELTALLY_SOAK_FAULT_EVERY how many cycles pass between a silence or a
// hang-up (default 25).

#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "platform/PortEnumeration.h"
#include "support/FakeController.h"
#include "support/ProcessFigures.h"
#include "support/ProgramState.h"
#include "support/ProgramWindows.h"
#include "support/Quarters.h"
#include "support/RecordingPresenter.h"
#ifdef _WIN32
#include "support/RelayedSimulator.h"

#include <QThreadPool>
#endif

#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

int settingFromEnvironment(const char* name, int fallback)
{
    const QByteArray text = qgetenv(name);
    bool valid = false;
    const int value = text.toInt(&valid);
    return valid && value > 0 ? value : fallback;
}

const QStringList fullRate{QStringLiteral("--rate"), QStringLiteral("120"),
                           QStringLiteral("--count-rate"), QStringLiteral("400")};

// The count of the last status report the simulator wrote before it fell silent, from its log.
std::optional<QString> countWhenSilentIn(const QString& log)
{
    static const QRegularExpression silence(
        QStringLiteral(R"(fell silent.*the last status report written: count (\d+))"));
    const auto match = silence.match(log);
    return match.hasMatch() ? std::optional(match.captured(1)) : std::nullopt;
}

#ifdef _WIN32
// One reeltally-sim process at 120 status reports a second, started by the session's line relay.
class Simulator {
public:
    explicit Simulator(const QStringList& faults)
        : simulator_(fullRate + faults)
    {
    }

    const QString& path() const { return simulator_.port(); }

    // The line monitor's log so far.
    const QString& log()
    {
        log_ = QString::fromLocal8Bit(simulator_.lineMonitorByNow());
        return log_;
    }

    std::optional<QString> countWhenSilent() { return countWhenSilentIn(log()); }

    bool finished(std::chrono::milliseconds limit)
    {
        return runEventsUntil([this] { return simulator_.finishedByNow(); }, limit);
    }

    int exitCode() const { return simulator_.exitCode(); }

private:
    RelayedSimulator simulator_;
    QString log_;
};

#else
// One reeltally-sim process at 120 status reports a second.
class Simulator {
public:
    explicit Simulator(const QStringList& faults)
    {
        process_.start(QStringLiteral(REELTALLY_SIM_PROGRAM), fullRate + faults);
        process_.waitForStarted(5000);
        while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
        }
        path_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    }

    ~Simulator()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(5000);
        }
    }

    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    const QString& path() const { return path_; }

    // The standard error so far: the line monitor's log.
    const QString& log()
    {
        log_ += QString::fromLocal8Bit(process_.readAllStandardError());
        return log_;
    }

    std::optional<QString> countWhenSilent() { return countWhenSilentIn(log()); }

    bool finished(std::chrono::milliseconds limit)
    {
        return runEventsUntil([this] { return process_.state() == QProcess::NotRunning; }, limit);
    }

    int exitCode() const { return process_.exitCode(); }

private:
    QProcess process_;
    QString path_;
    QString log_;
};

#endif

constexpr bool underAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

class ConnectionSoak : public ::testing::Test {
protected:
    ConnectionSoak()
    {
        Form1->show();
        Form2->show();
    }
    ~ConnectionSoak() override { resetProgramState(); }

    // Picks the simulator's line in the port list the way an operator does: Refresh, then the
    // first entry.
    void pickPort(const QString& path)
    {
        setPortSource([path] { return std::optional(QStringList{path}); });
        Form2->Button2->click();
        Form2->ComComboBox1->setCurrentIndex(0);
    }

    bool connected() const { return Form1->ComPort1->Connected(); }

    void clickToggle() { Form2->Button1->click(); }

    // Waits until the count display has shown `changes` new counts, or the link has closed.
    bool streamFlows(int changes, std::chrono::milliseconds limit)
    {
        QString shown = Form1->StaticText1->text();
        int seen = 0;
        runEventsUntil(
            [&] {
                if (Form1->StaticText1->text() != shown) {
                    shown = Form1->StaticText1->text();
                    ++seen;
                }
                return seen >= changes || !connected();
            },
            limit);
        return seen >= changes;
    }

    std::size_t warnings() const
    {
        return std::size_t(std::count_if(boxes.boxes.begin(), boxes.boxes.end(), [](auto& box) {
            return box.kind == ModalBox::Kind::MessageDialog;
        }));
    }

    ProgramWindows windows;
    RecordingPresenter boxes;
};

QStringList noisyLine(int seed)
{
    return {QStringLiteral("--corrupt"), QStringLiteral("0.002"),  QStringLiteral("--garbage"),
            QStringLiteral("--split"),   QStringLiteral("--seed"), QString::number(seed)};
}

// Junk and split frames, but nothing corrupted, so every report arrives and the last one the
// simulator wrote is the count the monitor must be left showing.
QStringList cleanButRaggedLine(int seed)
{
    return {QStringLiteral("--garbage"), QStringLiteral("--split"), QStringLiteral("--seed"),
            QString::number(seed)};
}

TEST_F(ConnectionSoak, recoversFromEveryFaultAndStaysFlat)
{
    const int cycles = settingFromEnvironment("REELTALLY_SOAK_CYCLES", 150);
    const int faultEvery = settingFromEnvironment("REELTALLY_SOAK_FAULT_EVERY", 25);
    // A noisy simulator serves this many cycles before a fresh one (a new seed) takes over.
    constexpr int cyclesPerSimulator = 10;

    auto simulator = std::make_unique<Simulator>(noisyLine(1));
    int simulatorCycles = 0;
    int streamed = 0, watchdogRecoveries = 0, silences = 0, hangUps = 0;
    std::vector<long> resident, descriptors;
    QString lastCountOfSilence;

    for (int cycle = 1; cycle <= cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        const bool lastCycle = cycle == cycles;
        const bool fault = lastCycle || cycle % faultEvery == 0;
        const bool hangUp = fault && !lastCycle && (cycle / faultEvery) % 2 == 0;
        if (fault) {
            // Measured before it starts, so every sample sees one simulator beside the monitor.
            simulator = std::make_unique<Simulator>(
                hangUp ? QStringList{QStringLiteral("--hang-up-after"), QStringLiteral("1.5")} +
                             cleanButRaggedLine(cycle)
                       : QStringList{QStringLiteral("--silent-after"), QStringLiteral("1.5")} +
                             cleanButRaggedLine(cycle));
        } else if (simulatorCycles == cyclesPerSimulator) {
            simulator = std::make_unique<Simulator>(noisyLine(cycle));
            simulatorCycles = 0;
        }
        ASSERT_FALSE(simulator->path().isEmpty()) << simulator->log().toStdString();
        ++simulatorCycles;
#ifdef _WIN32
        // Qt's thread pool keeps an idle thread for 30 s, which can reach past the warm-up on a
        // slow run, and each of its threads is a handle: they are let go before the count. (Not
        // on Linux, where a thread is no descriptor: there, ending them each cycle and starting
        // them again grew qemu's own memory by 6 to 9 MB over the soak in the arm64 run.)
        QThreadPool::globalInstance()->waitForDone(5000);
#endif
        resident.push_back(residentKilobytes());
        descriptors.push_back(openDescriptors());

        pickPort(simulator->path());
        const std::size_t warningsBefore = warnings();
        clickToggle();
        ASSERT_TRUE(connected()) << (boxes.boxes.empty() ? ""
                                                         : boxes.boxes.back().text.toStdString());

        if (fault) {
            ASSERT_TRUE(streamFlows(3, 3s)) << simulator->log().toStdString();
            // The watchdog gives up 4.0 to 4.4 s after the last report, and disconnects.
            ASSERT_TRUE(runEventsUntil([&] { return !connected(); }, 7s))
                << simulator->log().toStdString();
            EXPECT_EQ(warnings(), warningsBefore + 1);
            if (hangUp) {
                EXPECT_TRUE(simulator->finished(2s));
                EXPECT_EQ(simulator->exitCode(), 0) << simulator->log().toStdString();
                ++hangUps;
            } else {
                const auto count = simulator->countWhenSilent();
                ASSERT_TRUE(count) << simulator->log().toStdString();
                EXPECT_EQ(Form1->StaticText1->text(), *count);
                lastCountOfSilence = *count;
                ++silences;
            }
            simulator = std::make_unique<Simulator>(noisyLine(cycle));
            simulatorCycles = 0;
            continue;
        }

        // Noise may eat a handshake reply or leave the receiver in a frame that never ends;
        // then the watchdog drops the link and the next cycle connects afresh.
        if (streamFlows(3, 3s)) {
            clickToggle();
            ++streamed;
        } else {
            ASSERT_TRUE(runEventsUntil([&] { return !connected(); }, 7s))
                << simulator->log().toStdString();
            EXPECT_EQ(warnings(), warningsBefore + 1);
            ++watchdogRecoveries;
        }
        ASSERT_FALSE(connected());
    }

    // The display ends on the count of the last report, in the disconnected grey.
    EXPECT_EQ(Form1->StaticText1->text(), lastCountOfSilence);
    EXPECT_FALSE(lastCountOfSilence.isEmpty());

    const int noisyCycles = cycles - silences - hangUps;
    std::printf("soak: %d cycles: %d streamed and disconnected, %d dropped by the watchdog after "
                "noise, %d silences, %d hang-ups\n",
                cycles, streamed, watchdogRecoveries, silences, hangUps);
    EXPECT_GE(streamed, noisyCycles * 3 / 4) << "the noise should rarely stop the stream";

    // After a warm-up that has met every kind of fault once (fonts, caches and the allocator's
    // pools settle), no growth with the cycles. A leak per connect shows as a rise through every
    // quarter of the run; the allocator's one-off steps rise through one.
    const std::size_t warmUp = std::max<std::size_t>(resident.size() / 5, 2 * faultEvery + 1);
    ASSERT_GE(resident.size(), warmUp + 40) << "too few cycles to judge growth";
    const std::vector<long> settledResident(resident.begin() + long(warmUp), resident.end());
    const std::vector<long> settledDescriptors(descriptors.begin() + long(warmUp),
                                               descriptors.end());
    std::printf("soak: resident %ld kB at the start, %ld kB after the warm-up of %zu cycles, %ld "
                "kB at the end; descriptors %ld, %ld, %ld\n",
                resident.front(), resident[warmUp], warmUp, resident.back(), descriptors.front(),
                descriptors[warmUp], descriptors.back());

    // A descriptor leaked with the cycles raises the medians of the quarters one after another; a
    // step once raises them once, and the rule for the campaigns lets one more descriptor pass
    // (the Windows build on 2 loaded cores counted 66, 67, 67 and 67 handles, a step at one time
    // that was not traced).
    const std::vector<long> descriptorQuarters = quarterMedians(settledDescriptors);
    EXPECT_TRUE(!risesThroughout(descriptorQuarters, 0) &&
                descriptorQuarters.back() <= descriptorQuarters.front() + 1)
        << "descriptors, medians of the quarters after the warm-up: " << descriptorQuarters[0]
        << ", " << descriptorQuarters[1] << ", " << descriptorQuarters[2] << ", "
        << descriptorQuarters[3];
    if (!underAddressSanitizer()) {
        // The sanitizer's quarantine holds freed memory on purpose; its leak check stands in.
        const std::vector<long> quarters = quarterMedians(settledResident);
        EXPECT_FALSE(risesThroughout(quarters, 64)) << "kB: " << quarters[0] << ", " << quarters[1]
                                                    << ", " << quarters[2] << ", " << quarters[3];
        EXPECT_LT(quarters[3] - quarters[0], 2048) << "kB";
    }
}

} // namespace
