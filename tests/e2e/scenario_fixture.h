#pragma once

// The program's windows with the real serial port, and the real simulator program on the far side
// of a pseudo-terminal (under Wine, of a COM port linked to it). The simulator's line monitor (its
// standard error, one line per command received) tells what crossed the line.

#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "platform/PortEnumeration.h"
#include "support/FakeController.h"
#include "support/ProgramWindows.h"
#include "support/RecordingPresenter.h"
#ifdef _WIN32
#include "support/RelayedSimulator.h"
#else
#include "support/ProcessSignal.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

using namespace std::chrono_literals;

// Generous, for a loaded machine: conditions are waited for, never timed.
inline constexpr auto deadline = 15s;

#ifdef _WIN32
// The simulator on a Wine COM port, started by the session's line relay on the Linux side.
class SimulatorProgram {
public:
    explicit SimulatorProgram(const QStringList& options)
        : simulator_(options)
    {
    }

    const QString& path() const { return simulator_.port(); }

    // What the line monitor has shown so far.
    QByteArray lineMonitor() { return simulator_.lineMonitorByNow(); }

    // How many times the line monitor has shown the text, such as "02 00  CmdResetCount".
    int shown(const char* text) { return int(lineMonitor().count(text)); }

    bool waitUntilShown(const char* text, int times = 1)
    {
        return runEventsUntil([&] { return shown(text) >= times; }, deadline);
    }

    void fallSilent() { simulator_.fallSilent(); }
    void answerAgain() { simulator_.answerAgain(); }

    // Whether this program (or the system on its behalf) still holds the line open.
    bool lineHeldOpen() { return simulator_.lineHeldOpen(); }

private:
    RelayedSimulator simulator_;
};
#else
class SimulatorProgram {
public:
    explicit SimulatorProgram(const QStringList& options)
    {
        process_.start(QStringLiteral(REELTALLY_SIM_PROGRAM), options);
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        path_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    }

    ~SimulatorProgram()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }

    SimulatorProgram(const SimulatorProgram&) = delete;
    SimulatorProgram& operator=(const SimulatorProgram&) = delete;

    const QString& path() const { return path_; }

    // What the line monitor has shown so far; the process is read while Qt's events run.
    const QByteArray& lineMonitor()
    {
        log_ += process_.readAllStandardError();
        return log_;
    }

    // How many times the line monitor has shown the text, such as "02 00  CmdResetCount".
    int shown(const char* text) { return int(lineMonitor().count(text)); }

    bool waitUntilShown(const char* text, int times = 1)
    {
        return runEventsUntil([&] { return shown(text) >= times; }, deadline);
    }

    void fallSilent() { ASSERT_TRUE(signalRunning(process_, SIGUSR1)) << "the simulator has ended"; }
    void answerAgain() { ASSERT_TRUE(signalRunning(process_, SIGUSR2)) << "the simulator has ended"; }

    // Whether this process still holds the line open.
    bool lineHeldOpen() const
    {
        for (const QFileInfo& handle :
             QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System)) {
            if (handle.symLinkTarget() == path_)
                return true;
        }
        return false;
    }

private:
    QProcess process_;
    QString path_;
    QByteArray log_;
};
#endif

class Scenario : public ::testing::Test {
protected:
    ~Scenario() override { setPortSource({}); }

    // The simulator on its line, the line the only port the system lists, and the program
    // started with its settings file picking it and connecting at once, as the demo starts.
    void startConnected(const QStringList& simulatorOptions = {})
    {
        startSimulator(simulatorOptions);
        const QString settingsFile = directory.filePath(QStringLiteral("reeltally.ini"));
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Communication]\r\nCOMPortNo=0\r\nAutoConnect=1\r\n");
        file.close();
        windows.emplace(settingsFile);
        Form1->show();
        ASSERT_TRUE(connected());
        ASSERT_TRUE(countIsLive());
    }

    void startSimulator(const QStringList& options)
    {
        simulator.emplace(options);
        ASSERT_FALSE(simulator->path().isEmpty()) << "the simulator did not start";
        setPortSource([path = simulator->path()] { return QStringList{path}; });
    }

    static bool connected() { return Form1->ComPort1->Connected(); }
    static void clickToggle() { QTest::mouseClick(Form2->Button1, Qt::LeftButton); }

    static std::optional<int> shownCount()
    {
        bool ok = false;
        const int count = Form1->StaticText1->text().toInt(&ok);
        return ok ? std::optional(count) : std::nullopt;
    }

    // The count display changes to a number, and then to a larger one: reports are arriving.
    static bool countIsLive()
    {
        const QString before = Form1->StaticText1->text();
        std::optional<int> changedTo;
        return runEventsUntil(
            [&] {
                if (!changedTo && Form1->StaticText1->text() != before)
                    changedTo = shownCount();
                return changedTo && shownCount() > changedTo;
            },
            deadline);
    }

    static bool looksConnected()
    {
        return Form2->Button1->text() == QStringLiteral("Disconnect") &&
               Form1->Button1->isEnabled() && Form1->SpeedButton1->isEnabled() &&
               Form1->StaticText1->fontColor() == QColor(255, 0, 0) &&
               !Form2->ComComboBox1->isEnabled();
    }

    static bool looksDisconnected()
    {
        return Form2->Button1->text() == QStringLiteral("Connect") &&
               !Form1->Button1->isEnabled() && !Form1->SpeedButton1->isEnabled() &&
               Form1->StaticText1->fontColor() == QColor(128, 128, 128) &&
               Form2->ComComboBox1->isEnabled();
    }

    QTemporaryDir directory;
    RecordingPresenter boxes;
    std::optional<SimulatorProgram> simulator;
    std::optional<ProgramWindows> windows;
};
