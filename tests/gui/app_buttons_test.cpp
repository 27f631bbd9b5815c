#include "app/Unit1.h"
#include "support/ProgramWindows.h"
#include "support/PseudoTerminal.h"
#include "support/RecordingPresenter.h"

#include <QTest>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Plays the controller's side of the line on a thread of its own, so that each byte is stamped
// when it arrives even while the program's main thread sleeps inside a handler.
class LineRecorder {
public:
    explicit LineRecorder(PseudoTerminal& line)
        : line_(line)
        , reader_([this] { record(); })
    {
    }
    ~LineRecorder() { stop(); }

    struct Byte {
        std::uint8_t value;
        Clock::time_point at;
    };

    // Stops recording after what has arrived within the given time, events running meanwhile.
    std::vector<Byte> bytesAfter(std::chrono::milliseconds settle)
    {
        QTest::qWait(int(settle.count()));
        stop();
        return bytes_;
    }

private:
    void stop()
    {
        running_ = false;
        if (reader_.joinable())
            reader_.join();
    }

    void record()
    {
        while (running_) {
            const PseudoTerminal::Arrival arrival = line_.waitForBytes(5ms);
            for (const char byte : arrival.bytes)
                bytes_.push_back({std::uint8_t(byte), arrival.at});
        }
    }

    PseudoTerminal& line_;
    std::atomic<bool> running_{true};
    std::vector<Byte> bytes_;
    std::thread reader_;
};

using Commands = std::vector<std::pair<int, int>>;

Commands commandsOf(const std::vector<LineRecorder::Byte>& bytes)
{
    Commands commands;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        commands.emplace_back(bytes[i].value, bytes[i + 1].value);
    return commands;
}

QWidget* control(const char* name)
{
    return Form1->findChild<QWidget*>(name);
}

const Commands resetCount{{2, 0}};
const Commands stepUp{{1, 0}, {3, 1}, {1, 1}};
const Commands stepDown{{1, 0}, {3, 0}, {1, 1}};

TEST(MainWindowButtons, beforeAnyConnectEachShowsOnePortNotOpenBoxAndSendsNothing)
{
    for (const char* name : {"Button1", "SpeedButton1", "SpeedButton2"}) {
        ProgramWindows windows;
        PseudoTerminal line;
        Form1->ComPort1->setPort(line.slavePath());
        RecordingPresenter boxes;

        QTest::mouseClick(control(name), Qt::LeftButton);

        ASSERT_EQ(boxes.boxes.size(), 1u) << name;
        EXPECT_EQ(boxes.boxes[0].kind, ModalBox::Kind::ErrorBox);
        EXPECT_EQ(boxes.boxes[0].caption, "REELTALLY");
        EXPECT_EQ(boxes.boxes[0].text, "Port Not Open.");
        EXPECT_TRUE(line.readAllFor(50ms).isEmpty()) << name;
    }
}

// The sequence ends at its first command: the box comes before the first 20 ms pause would have
// ended. The quickest of a few clicks is taken, so that a busy machine cannot fake a pause.
TEST(MainWindowButtons, beforeAnyConnectAnArrowShowsItsBoxAtOnce)
{
    for (const char* name : {"SpeedButton1", "SpeedButton2"}) {
        ProgramWindows windows;
        RecordingPresenter boxes;
        Clock::time_point shownAt;
        boxes.onShow = [&](const ModalBox&) { shownAt = Clock::now(); };
        Clock::duration quickest = Clock::duration::max();
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Clock::time_point clickedAt = Clock::now();
            QTest::mouseClick(control(name), Qt::LeftButton);
            quickest = std::min(quickest, shownAt - clickedAt);
        }
        EXPECT_EQ(boxes.boxes.size(), 3u) << name;
        EXPECT_LT(quickest, 20ms) << name;
    }
}

// Each case opens the port straight on the pseudo-terminal, operates one control and reads what
// reaches the line.
struct ConnectedCase {
    const char* what;
    const char* control;
    std::function<void(QWidget*)> operate;
    Commands expected;
};

// The mouse acts on the window as the window system's events would: a press grabs the mouse for
// the control under it, and two quick clicks make a double-click.
QWindow* window()
{
    return Form1->windowHandle();
}

QPoint centreOf(QWidget* w)
{
    return w->mapTo(Form1, w->rect().center());
}

void click(QWidget* w)
{
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(w));
}

void doubleClick(QWidget* w)
{
    QTest::mouseDClick(window(), Qt::LeftButton, {}, centreOf(w));
}

void holdForAWhile(QWidget* w)
{
    QTest::mousePress(window(), Qt::LeftButton, {}, centreOf(w));
    QTest::qWait(700);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, centreOf(w));
}

void releaseOutside(QWidget* w)
{
    const QPoint outside = centreOf(w) + QPoint(w->width(), 0);
    QTest::mousePress(window(), Qt::LeftButton, {}, centreOf(w));
    QTest::mouseMove(window(), outside);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, outside);
}

void rightClick(QWidget* w)
{
    QTest::mouseClick(window(), Qt::RightButton, {}, centreOf(w));
}

void middleClick(QWidget* w)
{
    QTest::mouseClick(window(), Qt::MiddleButton, {}, centreOf(w));
}

Commands twice(const Commands& once)
{
    Commands both = once;
    both.insert(both.end(), once.begin(), once.end());
    return both;
}

TEST(MainWindowButtons, connectedEachControlPutsItsSequenceOnTheLine)
{
    const ConnectedCase cases[] = {
        {"RESET", "Button1", click, resetCount},
        {"up", "SpeedButton1", click, stepUp},
        {"down", "SpeedButton2", click, stepDown},
        {"up double-click", "SpeedButton1", doubleClick, twice(stepUp)},
        {"down double-click", "SpeedButton2", doubleClick, twice(stepDown)},
        {"up held", "SpeedButton1", holdForAWhile, stepUp},
        {"up released outside", "SpeedButton1", releaseOutside, {}},
        {"down released outside", "SpeedButton2", releaseOutside, {}},
        {"up right-click", "SpeedButton1", rightClick, {}},
        {"down middle-click", "SpeedButton2", middleClick, {}},
    };
    for (const ConnectedCase& c : cases) {
        ProgramWindows windows;
        PseudoTerminal line;
        Form1->ComPort1->setPort(line.slavePath());
        Form1->ComPort1->open();
        Form1->show();
        RecordingPresenter boxes;
        LineRecorder recorder(line);

        c.operate(control(c.control));
        const std::vector<LineRecorder::Byte> bytes = recorder.bytesAfter(100ms);

        EXPECT_TRUE(boxes.boxes.empty()) << c.what << ": " << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(commandsOf(bytes), c.expected) << c.what;
        EXPECT_EQ(bytes.size() % 2, 0u) << c.what;
        Form1->ComPort1->close();
    }
}

// Each command of an arrow's sequence goes out at least 20 ms after the one before. The recorder
// stamps a byte when its thread gets to read it, which on a busy machine can be late and shorten
// the gap that follows; the longest gap of a few clicks at each place is taken.
TEST(MainWindowButtons, anArrowPausesBetweenTheCommandsOfItsSequence)
{
    for (const char* name : {"SpeedButton1", "SpeedButton2"}) {
        ProgramWindows windows;
        PseudoTerminal line;
        Form1->ComPort1->setPort(line.slavePath());
        Form1->ComPort1->open();
        Form1->show();
        constexpr int clicks = 3;
        LineRecorder recorder(line);
        for (int i = 0; i < clicks; ++i) {
            click(control(name));
            QTest::qWait(50);
        }
        const std::vector<LineRecorder::Byte> bytes = recorder.bytesAfter(100ms);

        ASSERT_EQ(bytes.size(), std::size_t(6 * clicks)) << name;
        for (std::size_t command = 1; command < 3; ++command) {
            Clock::duration longest{};
            for (std::size_t first = 0; first < bytes.size(); first += 6) {
                const std::size_t end = first + 2 * command + 1;
                longest = std::max(longest, bytes[end].at - bytes[end - 2].at);
            }
            EXPECT_GE(longest, 20ms) << name << " command " << command;
        }
        Form1->ComPort1->close();
    }
}

} // namespace
