/*
 * Runs the demo program as a separate process and judges it from outside, by its exit status, its
 * standard error and the settings file beside its executable. One test takes every display setting
 * away and expects a message and exit code 1. The other uses Qt's offscreen platform, waits for
 * the link, watches that it lasts, then sends SIGTERM.
 */
#include "support/FakeController.h"
#include "support/ProcessSignal.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString demoProgram = QStringLiteral(REELTALLY_DEMO_PROGRAM);

// A file that is missing or cannot be opened gives an empty array, so a poll made before the log
// exists simply finds no match. Each call reads from the start again.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DemoProgram, withoutADisplaySaysSoAndHowToRunItUnderXvfb)
{
    QProcess demo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM must go too: an inherited "offscreen" would let the program start without a
    // display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    demo.setProcessEnvironment(environment);
    demo.start(demoProgram);
    ASSERT_TRUE(demo.waitForFinished(10000)) << demo.errorString().toStdString();
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), 1);
    const QByteArray said = demo.readAllStandardError();
    EXPECT_TRUE(said.contains("reeltally-demo: no display")) << said.constData();
    EXPECT_TRUE(said.contains("xvfb-run")) << said.constData();
}

TEST(DemoProgram, connectsAtStartToItsSimulatorWhichEndsWithIt)
{
    QTemporaryDir directory;
    const QString log = directory.filePath(QStringLiteral("stderr"));
    QProcess demo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    demo.setProcessEnvironment(environment);
    // A file, unlike a pipe read through QProcess, can be searched whole on each poll.
    demo.setStandardErrorFile(log);
    demo.start(demoProgram, {QStringLiteral("--rate"), QStringLiteral("20")});

    // The handshake's last command, and a status report the monitor takes for one: the watchdog
    // would otherwise end the link within seconds.
    EXPECT_TRUE(runEventsUntil([&] { return contentOf(log).contains("01 01  CmdMonitor 1"); }, 20s))
        << contentOf(log).constData();
    const QByteArray settings =
        contentOf(QFileInfo(demoProgram).path() + QStringLiteral("/reeltally-demo.ini"));
    EXPECT_TRUE(settings.contains("AutoConnect=1")) << settings.constData();
    EXPECT_TRUE(settings.contains("COMPortNo=")) << settings.constData();
    // The check above also matches "COMPortNo=-1", so this one rules that value out.
    EXPECT_FALSE(settings.contains("COMPortNo=-1")) << settings.constData();
    runEventsFor(6s);
    // One such line is expected by now; a dropped link would add a second.
    EXPECT_EQ(contentOf(log).count("01 00  CmdMonitor 0"), 1)
        << "the watchdog dropped the link: " << contentOf(log).constData();

    ASSERT_TRUE(signalRunning(demo, SIGTERM));
    ASSERT_TRUE(demo.waitForFinished(10000));
    // Polled after the demo's exit, since the last line may come later from a process sharing the
    // log.
    EXPECT_TRUE(runEventsUntil([&] { return contentOf(log).endsWith("stopped\n"); }, 20s))
        << contentOf(log).constData();
}

} // namespace
