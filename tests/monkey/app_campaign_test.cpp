// A shift at the station, at random: operators pressing whatever they reach in the real windows,
// fast or with long pauses, while the controller at the far end of the line reports at the line's
// full rate and misbehaves (noise, split and corrupted frames, the longest frames, silences, a
// hang-up, a reader that stalls, reports nobody asked for). What must hold is checked all through
// the run: the program never ends or stops answering on its own, every byte it sends is one of its
// commands, the displays show what the controller last reported, the settings file holds what the
// last OK wrote, and memory, descriptors and threads stay flat.
//
// A seed makes the same steps with the same pauses and the same line faults; the program's own
// timing decides the rest. REELTALLY_MONKEY_SEED and REELTALLY_MONKEY_SECONDS set the campaign of
// `make monkey`; ctest runs a short one with a fixed seed and one with a new seed.

#include "CampaignLine.h"
#include "Dice.h"
#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "platform/Dialogs.h"
#include "platform/PortEnumeration.h"
#include "platform/Ticks.h"
#include "support/ProcessFigures.h"
#include "support/ProgramWindows.h"
#include "support/Quarters.h"
#include "support/RunEvents.h"

#include <QApplication>
#include <QFile>
#include <QPixmapCache>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The longest the program's own handlers keep the event loop waiting: Connect's 200 ms pause
// before the purge, and a write that waits the port's write time-out (1000 ms and 100 ms a byte)
// for room in a full line. Scheduling on a loaded machine or under emulation adds to it.
constexpr auto programsLongestWait = 1400ms;
constexpr auto eventLoopStallLimit = programsLongestWait + 600ms;

// The process's figures are sampled this often.
constexpr auto sampleInterval = 5s;

// A memory state's samples are judged for growth once there are this many: ten in each quarter.
constexpr std::size_t minimumSamplesToJudge = 40;

// Under Windows a lock of the C++ library takes an event the first time a thread waits for it,
// and keeps it while the lock lives (docs/wine-lock-event.cpp). The program's port and the
// campaign's line each have a lock that comes and goes with them, so a state may hold up to two
// handles more than before with nothing leaked.
#ifdef _WIN32
constexpr long handlesOfLocksWaitedFor = 2;
#else
constexpr long handlesOfLocksWaitedFor = 0;
#endif

// The watchdog gives up 4.0 to 4.4 s after the last report.
constexpr int watchdogMs = 4400;

// A port name no system has, so opening it fails as opening an unplugged adapter's port does.
#ifdef _WIN32
const QString missingPort = QStringLiteral("COM99");
#else
const QString missingPort = QStringLiteral("/dev/ttyREELTALLY-missing");
#endif

std::uint64_t numberFromEnvironment(const char* name, std::uint64_t fallback)
{
    bool valid = false;
    const std::uint64_t value = qEnvironmentVariable(name).toULongLong(&valid);
    return valid ? value : fallback;
}

// What the settings file says, when it is whole.
struct SavedSettings {
    int port;
    bool autoConnect;
    bool operator==(const SavedSettings&) const = default;
};

std::optional<SavedSettings> readSettings(const QByteArray& text)
{
    if (!text.endsWith('\n'))
        return std::nullopt;
    bool section = false;
    std::optional<int> port;
    std::optional<bool> autoConnect;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line == "[Communication]")
            section = true;
        else if (section && line.startsWith("COMPortNo="))
            port = line.mid(10).toInt();
        else if (section && line.startsWith("AutoConnect="))
            autoConnect = line.mid(12) == "1";
    }
    if (!port || !autoConnect)
        return std::nullopt;
    return SavedSettings{*port, *autoConnect};
}

class Campaign : public ModalPresenter {
public:
    Campaign(std::uint64_t seed, std::chrono::seconds length)
        : seed_(seed)
        , length_(length)
        , dice_(seed)
    {
        setModalPresenter(this);
        heartbeat_.setTimerType(Qt::PreciseTimer);
        heartbeat_.setInterval(10);
        QObject::connect(&heartbeat_, &QTimer::timeout, &heartbeat_, [this] { beat(); });
    }

    ~Campaign() override
    {
        setModalPresenter(nullptr);
        setPortSource({});
    }

    Campaign(const Campaign&) = delete;
    Campaign& operator=(const Campaign&) = delete;

    void run()
    {
        std::printf("monkey: seed %llu, %lld s\n", static_cast<unsigned long long>(seed_),
                    static_cast<long long>(length_.count()));
        std::fflush(stdout);
        start_ = Clock::now();
        makeRoomForTheSamples();
        newLine();
        startTheProgram();
        heartbeat_.start();
        lastBeat_ = Clock::now();
        while (!failure_ && !timeIsUp())
            step();
        heartbeat_.stop();
        if (!failure_)
            endTheShift();
        report();
    }

    const std::optional<std::string>& failure() const { return failure_; }

    std::string lastSteps() const
    {
        std::string text;
        for (const std::string& line : lastSteps_)
            text += "  " + line + "\n";
        return text;
    }

    const std::map<std::string, std::uint64_t>& visits() const { return visits_; }

private:
    struct Action {
        const char* name;
        int weight;
        void (Campaign::*perform)();
    };

    // The weights make every window, box and link state come often: Connect is pressed much, and
    // the line's silences and hang-ups come often enough for the watchdog to act many times.
    static const std::vector<Action>& actions()
    {
        static const std::vector<Action> table{
            // The operator.
            {"RESET", 8, &Campaign::pressReset},
            {"arrow", 16, &Campaign::pressArrow},
            {"SETTING", 12, &Campaign::pressSetting},
            {"port list", 12, &Campaign::pickPort},
            {"Refresh", 8, &Campaign::pressRefresh},
            {"Connect", 20, &Campaign::pressConnect},
            {"Disconnect", 3, &Campaign::pressDisconnect},
            {"Auto Connect", 4, &Campaign::pressAutoConnect},
            {"OK", 8, &Campaign::pressOk},
            {"settings close box", 6, &Campaign::closeSettings},
            {"main close box", 1, &Campaign::closeMainWindow},
            {"key", 8, &Campaign::pressKey},
            {"service field", 6, &Campaign::editServiceField},
            {"restart", 1, &Campaign::restartProgram},
            {"box OK", 24, &Campaign::dismissBox},
            // The line.
            {"noise", 6, &Campaign::sendNoise},
            {"junk between frames", 4, &Campaign::toggleGarbage},
            {"split frames", 4, &Campaign::toggleSplit},
            {"corrupted frames", 4, &Campaign::toggleCorrupt},
            {"longest frame", 4, &Campaign::sendLongestFrame},
            {"selector value", 4, &Campaign::setSelectorValue},
            {"counting", 4, &Campaign::changeCounting},
            {"silence", 2, &Campaign::fallSilent},
            {"hang-up", 1, &Campaign::hangUp},
            {"stalled reader", 4, &Campaign::stallReader},
            {"device report", 4, &Campaign::sendDeviceReport},
            {"valid reports", 16, &Campaign::checkValidReports},
            // Time.
            {"pause", 30, &Campaign::pause},
        };
        return table;
    }

    bool timeIsUp() const { return Clock::now() - start_ >= length_; }
    double secondsIn() const
    {
        return std::chrono::duration<double>(Clock::now() - start_).count();
    }

    void note(const std::string& what)
    {
        char prefix[48];
        std::snprintf(prefix, sizeof prefix,
                      "step %llu at %.3f s: ", static_cast<unsigned long long>(steps_),
                      secondsIn());
        lastSteps_.push_back(prefix + what);
        if (trace_)
            std::fprintf(stderr, "%s\n", lastSteps_.back().c_str());
        if (lastSteps_.size() > 50)
            lastSteps_.pop_front();
    }

    void fail(const std::string& what)
    {
        if (!failure_)
            failure_ = what + " (at " + std::to_string(secondsIn()) + " s, step " +
                       std::to_string(steps_) + ")";
    }

    // One action, chosen by weight; its own choices are drawn before it looks at the program.
    void step()
    {
        ++steps_;
        int total = 0;
        for (const Action& action : actions())
            total += action.weight;
        int pick = int(dice_.below(std::uint64_t(total)));
        const Action* chosen = nullptr;
        for (const Action& action : actions()) {
            if (pick < action.weight) {
                chosen = &action;
                break;
            }
            pick -= action.weight;
        }
        ++actionsTaken_[chosen->name];
        (this->*chosen->perform)();
        afterStep();
    }

    void afterStep()
    {
        // The line the port was opened on (0: none of the controller's), told apart by its number:
        // a new line may take the name of one that hung up.
        const bool connected = Form1->ComPort1->Connected();
        if (connected && !wasConnected_) {
            connectedTo_ = Form1->ComPort1->Port() == line_->path() ? lines_ : 0;
            if (connectedTo_ == lines_)
                line_->markOpenedByProgram();
        }
        wasConnected_ = connected;
        line_->setPortClosed(!connected);
        for (const std::string& fault : line_->takeFaults())
            fail("the line: " + fault);
        if (!restarting_ && !Form1->isVisible())
            fail("the main window has gone");
        checkSettingsFile();
        countVisit();
        sampleFigures();
    }

    // --- What the operator does. Input goes through the windows as the system delivers it, so a
    // window that a modal one blocks takes none; a box (shown by the campaign itself) blocks all.

    bool blockedByBox(const char* what)
    {
        if (boxesUp_.empty())
            return false;
        note(std::string(what) + ": blocked by the box");
        return true;
    }

    // Any operator input may connect: the line must not count what arrives then as a fault.
    void operatorInput() { line_->setPortClosed(false); }

    static QWindow* windowOf(QWidget* widget) { return widget->window()->windowHandle(); }
    static QPoint centreOf(QWidget* widget)
    {
        return widget->mapTo(widget->window(), widget->rect().center());
    }

    // A hidden window takes no clicks.
    void click(QWidget* widget)
    {
        operatorInput();
        if (QWindow* window = windowOf(widget); window && widget->window()->isVisible())
            QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(widget));
    }

    void pressReset()
    {
        if (blockedByBox("RESET"))
            return;
        note("RESET");
        click(Form1->Button1);
    }

    void pressArrow()
    {
        const bool up = dice_.chance(50);
        const int gesture = dice_.between(0, 3);
        if (blockedByBox("arrow"))
            return;
        QWidget* arrow = up ? static_cast<QWidget*>(Form1->SpeedButton1) : Form1->SpeedButton2;
        static const char* const gestures[] = {"click", "double-click", "press, release outside",
                                               "right click"};
        note(std::string(up ? "up arrow: " : "down arrow: ") + gestures[gesture]);
        operatorInput();
        QWindow* window = windowOf(arrow);
        if (!window || !Form1->isVisible())
            return;
        const QPoint at = centreOf(arrow);
        switch (gesture) {
        case 0:
            QTest::mouseClick(window, Qt::LeftButton, {}, at);
            break;
        case 1:
            QTest::mouseDClick(window, Qt::LeftButton, {}, at);
            break;
        case 2:
            QTest::mousePress(window, Qt::LeftButton, {}, at);
            QTest::mouseRelease(window, Qt::LeftButton, {},
                                at + QPoint(arrow->width(), arrow->height()));
            break;
        default:
            QTest::mouseClick(window, Qt::RightButton, {}, at);
            break;
        }
    }

    void pressSetting()
    {
        if (blockedByBox("SETTING"))
            return;
        note("SETTING");
        click(Form1->Button2);
    }

    void pickPort()
    {
        // Mostly the controller's line (the list sorts the names, so it may stand after the
        // missing port), sometimes the port that cannot be opened.
        const bool controllers = dice_.chance(80);
        if (blockedByBox("port list"))
            return;
        const int missing = Form2->ComComboBox1->findText(missingPort);
        const int entry = controllers ? (missing == 0 ? 1 : 0) : missing;
        if (!Form2->isVisible() || !Form2->ComComboBox1->isEnabled() || entry < 0 ||
            entry >= Form2->ComComboBox1->count()) {
            note("port list: not open to a choice");
            return;
        }
        note("port list: " + Form2->ComComboBox1->itemText(entry).toStdString());
        operatorInput();
        Form2->ComComboBox1->setCurrentIndex(entry);
    }

    void pressRefresh()
    {
        if (blockedByBox("Refresh"))
            return;
        if (!Form2->isVisible()) {
            note("Refresh: the settings window is not shown");
            return;
        }
        note("Refresh");
        click(Form2->Button2);
    }

    // The one button reads Connect or Disconnect: an operator presses it for the one they want.
    void pressConnect() { pressToggle("Connect"); }
    void pressDisconnect() { pressToggle("Disconnect"); }

    void pressToggle(const char* wanted)
    {
        if (blockedByBox(wanted))
            return;
        if (!Form2->isVisible()) {
            note(std::string(wanted) + ": the settings window is not shown");
            return;
        }
        if (Form2->Button1->text() != QLatin1String(wanted)) {
            note(std::string(wanted) + ": the button reads " +
                 Form2->Button1->text().toStdString());
            return;
        }
        note(std::string(wanted) + " (port " +
             (Form2->ComComboBox1->currentIndex() >= 0 ? Form2->ComComboBox1->currentText()
                                                       : QStringLiteral("none"))
                 .toStdString() +
             ")");
        click(Form2->Button1);
    }

    void pressAutoConnect()
    {
        if (blockedByBox("Auto Connect"))
            return;
        note("Auto Connect");
        click(Form2->CheckBox1);
    }

    void pressOk()
    {
        if (blockedByBox("OK"))
            return;
        note("OK");
        click(Form2->Button3);
    }

    // However OK was pressed (a click, Space or Enter on it), it wrote the settings when it
    // closed the window; this runs after the program's own handler.
    void watchOk()
    {
        QObject::connect(Form2->Button3, &QPushButton::clicked, Form2->Button3, [this] {
            if (!Form2->isVisible())
                saved_ = SavedSettings{Form2->ComComboBox1->currentIndex(),
                                       Form2->CheckBox1->isChecked()};
        });
    }

    void closeSettings()
    {
        if (blockedByBox("settings close box"))
            return;
        note("settings close box");
        operatorInput();
        if (Form2->isVisible())
            Form2->close();
    }

    // While the settings window is shown the main window's close box is refused; otherwise it
    // would end the shift, which comes only at its end.
    void closeMainWindow()
    {
        if (blockedByBox("main close box"))
            return;
        if (!Form2->isVisible()) {
            note("main close box: left for the end of the shift");
            return;
        }
        note("main close box over the settings window");
        operatorInput();
        Form1->close();
        if (!Form1->isVisible())
            fail("the main window closed while the settings window was shown");
    }

    void pressKey()
    {
        static const Qt::Key keys[] = {Qt::Key_Tab, Qt::Key_Space, Qt::Key_Return};
        static const char* const names[] = {"Tab", "Space", "Enter"};
        const int key = dice_.between(0, 2);
        if (blockedByBox("key"))
            return;
        QWidget* front = Form2->isVisible() ? static_cast<QWidget*>(Form2) : Form1;
        note(std::string("key ") + names[key]);
        operatorInput();
        if (QWindow* window = front->windowHandle())
            QTest::keyClick(window, keys[key]);
    }

    // Ctrl+K, a text that the field takes or refuses, Ctrl+Enter.
    void editServiceField()
    {
        const bool serialNumber = dice_.chance(50);
        const bool good = dice_.chance(60);
        QString text;
        if (serialNumber && good)
            text = QString::number(dice_.below(16777216));
        else if (serialNumber)
            text = QStringList{QStringLiteral("16777216"), QStringLiteral("12a"),
                               QStringLiteral(""), QStringLiteral("-5")}[dice_.between(0, 3)];
        else if (good)
            text = QStringLiteral("%1/%2/%3")
                       .arg(dice_.between(0, 4095), 4, 10, QLatin1Char('0'))
                       .arg(dice_.between(1, 12), 2, 10, QLatin1Char('0'))
                       .arg(dice_.between(1, 28), 2, 10, QLatin1Char('0'));
        else
            text =
                QStringList{QStringLiteral("2024/1x/01"), QStringLiteral("5000/01/01"),
                            QStringLiteral("2024/16/01"), QStringLiteral("x")}[dice_.between(0, 3)];
        if (blockedByBox("service field"))
            return;
        TEdit* field = serialNumber ? Form2->Edit1 : Form2->Edit2;
        note(std::string(serialNumber ? "serial number" : "warranty start") + " field: \"" +
             text.toStdString() + "\"");
        click(field);
        QWindow* window = windowOf(field);
        if (!window || !Form2->isVisible())
            return;
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        for (const QChar character : text)
            QTest::keyClick(window, character.toLatin1());
        QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
    }

    // The program's windows built on the settings file and the main window shown, as the
    // program starts.
    void startTheProgram()
    {
        windows_.emplace(settingsFile_);
        settingsShownSinceStart_ = false;
        watchOk();
        Form1->show();
    }

    // The main window closed and the program started again on the same settings.
    void restartProgram()
    {
        if (blockedByBox("restart"))
            return;
        if (Form2->isVisible()) {
            note("restart: the settings window is shown");
            return;
        }
        note("restart");
        restarting_ = true;
        operatorInput();
        Form1->close();
        if (Form1->ComPort1->Connected())
            fail("the port stayed open after the main window closed");
        windows_.reset();
        line_->setPortClosed(false);
        startTheProgram();
        restarting_ = false;
        lampSeen_ = LedState[1];
        lastToggle_.reset();
        // Starting the program is no wait of a running one.
        lastBeat_ = Clock::now();
        ++restarts_;
        if (saved_ && Form2->ComComboBox1->currentIndex() !=
                          (saved_->port < Form2->ComComboBox1->count() ? saved_->port : -1))
            fail("the restarted program picked another port than the settings file holds");
    }

    void dismissBox()
    {
        if (boxesUp_.empty()) {
            note("box OK: no box");
            return;
        }
        note("box OK");
        dismissRequested_ = true;
    }

    // --- What the line does.

    void sendNoise()
    {
        QByteArray noise;
        const int size = dice_.between(1, 64);
        for (int i = 0; i < size; ++i)
            noise.append(char(dice_.below(256)));
        note("noise: " + std::to_string(size) + " bytes");
        line_->send(noise);
    }

    void toggleGarbage()
    {
        garbage_ = !garbage_;
        note(std::string("junk between frames ") + (garbage_ ? "on" : "off"));
        line_->setGarbage(garbage_);
    }

    void toggleSplit()
    {
        split_ = !split_;
        note(std::string("split frames ") + (split_ ? "on" : "off"));
        line_->setSplit(split_);
    }

    void toggleCorrupt()
    {
        corrupt_ = !corrupt_;
        note(std::string("corrupted frames ") + (corrupt_ ? "on" : "off"));
        line_->setCorrupt(corrupt_);
    }

    void sendLongestFrame()
    {
        note("the longest frame");
        line_->sendLargestFrameNext();
    }

    // Every selector code, the displayed ones more often.
    void setSelectorValue()
    {
        static constexpr std::uint8_t shown[] = {1, 2, 3, 4, 5, 6, 8};
        const std::uint8_t code =
            dice_.chance(70) ? shown[dice_.below(7)] : std::uint8_t(dice_.below(256));
        note("selector code " + std::to_string(code));
        line_->setSelector(code);
    }

    void changeCounting()
    {
        const int counting = dice_.between(0, 2);
        static const char* const names[] = {"by one", "many digits", "near the top"};
        note(std::string("counting ") + names[counting]);
        line_->setCounting(CampaignLine::Counting(counting));
    }

    // Shorter or longer than the watchdog waits.
    void fallSilent()
    {
        const int ms = dice_.chance(30) ? dice_.between(300, 3500)
                                        : dice_.between(watchdogMs + 100, watchdogMs + 4000);
        note("the controller falls silent for " + std::to_string(ms) + " ms");
        line_->fallSilentFor(std::chrono::milliseconds(ms));
        ++silences_;
    }

    // The cable pulled: the line hangs up, and a new one comes in the port list.
    void hangUp()
    {
        note("hang-up; the line comes back on a new port");
        newLine();
        ++hangUps_;
    }

    void stallReader()
    {
        const int ms = dice_.between(100, 2000);
        note("the controller stops reading for " + std::to_string(ms) + " ms");
        line_->stallReaderFor(std::chrono::milliseconds(ms));
    }

    void sendDeviceReport()
    {
        const bool serialNumber = dice_.chance(50);
        const std::uint32_t value = std::uint32_t(dice_.below(1 << 24));
        note(std::string("unasked ") + (serialNumber ? "serial number" : "warranty start") +
             " report");
        line_->send(serialNumber
                        ? serialNumberFrame(value)
                        : warrantyStartFrame(std::uint16_t(value >> 8), std::uint8_t(value)));
    }

    // A stretch of clean reports, then the controller holds still: the displays must show its
    // last report, and the lamp must have blinked meanwhile.
    void checkValidReports()
    {
        if (!Form1->ComPort1->Connected() || connectedTo_ != lines_ || !line_->reporting()) {
            note("valid reports: the controller is not reporting");
            return;
        }
        note("valid reports");
        line_->setGarbage(false);
        line_->setSplit(false);
        line_->setCorrupt(false);
        const std::uint64_t boxesBefore = boxesShown_;
        const std::uint64_t reportsBefore = line_->reports();
        const auto stretchStart = Clock::now();
        runEventsFor(500ms);
        line_->hold(true);
        runEventsFor(150ms);
        const std::optional<CampaignLine::Status> last = line_->lastReport();
        const bool undisturbed = boxesShown_ == boxesBefore && Form1->ComPort1->Connected() &&
                                 connectedTo_ == lines_ && line_->reports() > 0 && last &&
                                 !line_->hungUp();
        if (undisturbed) {
            ++validStretches_;
            if (Form1->StaticText1->text() != QString::number(last->count))
                fail("the count display shows " + Form1->StaticText1->text().toStdString() +
                     ", the controller last reported " + std::to_string(last->count) + " (" +
                     whatTheProgramGot(stretchStart, line_->reports() - reportsBefore) + ")");
            static constexpr std::uint8_t shownCodes[] = {1, 2, 3, 4, 5, 6, 8};
            static const char* const texts[] = {"0.5", "1", "2", "3", "4", "5", "SN"};
            for (int i = 0; i < 7; ++i) {
                if (shownCodes[i] == last->selector &&
                    Form1->StaticText2->text() != QLatin1String(texts[i]))
                    fail("the selector display shows " + Form1->StaticText2->text().toStdString() +
                         " for code " + std::to_string(last->selector));
            }
            if (!lastToggle_ || *lastToggle_ < stretchStart)
                fail("the lamp did not blink through half a second of reports");
        }
        line_->hold(false);
        line_->setGarbage(garbage_);
        line_->setSplit(split_);
        line_->setCorrupt(corrupt_);
    }

    // What tells a program that decoded nothing from one that fell behind.
    std::string whatTheProgramGot(Clock::time_point stretchStart, std::uint64_t reports) const
    {
        const auto sinceChange =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - countChangedAt_);
        const auto stretch =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stretchStart);
        const std::string receiver =
            !Receiver.InFrame ? "hunts, sync state " + std::to_string(Receiver.SyncState)
            : Receiver.FrameBuffer.size == 0
                ? "is at a frame's start"
                : "is in a frame announcing " + std::to_string(Receiver.ExpectedLength - 1) +
                      " bytes, " + std::to_string(Receiver.FrameBuffer.size - 1) + " of them in";
        return std::to_string(reports) + " reports written in the stretch's " +
               std::to_string(stretch.count()) + " ms; the display last changed " +
               std::to_string(sinceChange.count()) + " ms ago; the receiver " + receiver;
    }

    void pause()
    {
        const int kind = dice_.between(0, 19);
        const int ms = kind < 12   ? dice_.between(0, 30)
                       : kind < 19 ? dice_.between(50, 800)
                                   : dice_.between(watchdogMs + 100, watchdogMs + 2000);
        note("pause " + std::to_string(ms) + " ms");
        runEventsFor(std::chrono::milliseconds(ms));
    }

    void newLine()
    {
        if (line_) {
            line_->hangUp();
            foreignBytes_ += line_->foreignBytes();
        }
        // The port may still hold the old line; it goes once the port has let it go.
        oldLine_ = std::move(line_);
        line_ = std::make_unique<CampaignLine>(seed_ + ++lines_, lineDirectory_.path());
        line_->setGarbage(garbage_);
        line_->setSplit(split_);
        line_->setCorrupt(corrupt_);
        line_->setPortClosed(!Form1 || !Form1->ComPort1->Connected());
        setPortSource([path = line_->path()] {
            return std::optional(QStringList{path, missingPort});
        });
    }

    // --- The boxes: while one is shown the operator reaches nothing but its OK, and the line and
    // the program's events go on.
    void present(const ModalBox& box) override
    {
        ++boxesShown_;
        const std::string kind =
            box.kind == ModalBox::Kind::MessageDialog ? "warning" : "error box";
        boxesUp_.push_back(kind);
        note(kind + " shown: " + box.text.left(60).toStdString());
        ++boxTexts_[box.kind == ModalBox::Kind::MessageDialog
                        ? std::string("the watchdog's warning")
                        : "error box: " + box.text.left(40).toStdString()];
        if (boxesUp_.size() > 1)
            ++nestedBoxes_;
        while (!failure_ && !timeIsUp() && !dismissRequested_)
            step();
        dismissRequested_ = false;
        boxesUp_.pop_back();
        note(kind + " dismissed");
    }

    // --- Checks all through the run.

    void beat()
    {
        const auto now = Clock::now();
        const auto gap = now - lastBeat_;
        lastBeat_ = now;
        longestGap_ = std::max(longestGap_, gap);
        if (gap > eventLoopStallLimit)
            fail(
                "the event loop stood still for " +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count()) +
                " ms");
        if (!Form1)
            return;
        const std::uint8_t lamp = LedState[1];
        // A connect sets the lamp dim without a blink: only a new blink tick makes a toggle.
        const bool toggle =
            ((lamp == LedLit && lampSeen_ == LedDim) || (lamp == LedDim && lampSeen_ == LedLit)) &&
            LastBlinkTick != blinkTickSeen_;
        blinkTickSeen_ = LastBlinkTick;
        if (lamp == LedOff || lampSeen_ == LedOff)
            lastToggle_.reset();
        if (toggle) {
            // The heartbeat may see a toggle late (a handler slept meanwhile): the toggle's own
            // time is the tick the program noted with it.
            const auto at = now - std::chrono::milliseconds(GetTickCount() - LastBlinkTick);
            if (lastToggle_ && at - *lastToggle_ < 245ms)
                fail("the lamp toggled twice within " +
                     std::to_string(
                         std::chrono::duration_cast<std::chrono::milliseconds>(at - *lastToggle_)
                             .count()) +
                     " ms");
            lastToggle_ = at;
        }
        lampSeen_ = lamp;
        if (Form1->StaticText1->text() != countSeen_) {
            countSeen_ = Form1->StaticText1->text();
            countChangedAt_ = now;
        }
    }

    void checkSettingsFile()
    {
        QFile file(settingsFile_);
        if (!file.exists()) {
            if (saved_)
                fail("the settings file has gone");
            return;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            fail("the settings file cannot be read");
            return;
        }
        const std::optional<SavedSettings> settings = readSettings(file.readAll());
        if (!settings)
            fail("the settings file is not whole");
        else if (!saved_ || !(*settings == *saved_))
            fail("the settings file holds port " + std::to_string(settings->port) +
                 ", auto connect " + std::to_string(settings->autoConnect) +
                 ", not what the last OK wrote");
    }

    std::string linkState() const
    {
        if (!Form1->ComPort1->Connected())
            return "disconnected";
        if (connectedTo_ != lines_)
            return connectedTo_ != 0 ? "line hung up" : "on another port";
        if (line_->reporting())
            return "reports coming";
        return "connected, no reports";
    }

    // What holds descriptors (on Windows handles) and threads: an open port holds its own and its
    // reader's, a line that hung up under the open port holds them on, and the settings window
    // holds what the system keeps for a shown window (under Windows the drop target that Qt
    // registers, a handle) until it hides.
    std::string handleState() const
    {
        return linkState() + (Form2->isVisible() ? ", settings shown" : ", settings hidden");
    }

    // What the program holds beside its windows: an open port holds its buffers, and the settings
    // window, once shown, keeps what it built for the screen until the program ends.
    std::string memoryState() const
    {
        return std::string(Form1->ComPort1->Connected() ? "port open" : "port closed") +
               (settingsShownSinceStart_ ? ", settings shown" : ", settings not yet shown");
    }

    void countVisit()
    {
        settingsShownSinceStart_ = settingsShownSinceStart_ || Form2->isVisible();
        ++visits_[std::string("window: ") + (Form2->isVisible() ? "settings shown" : "main alone")];
        const std::size_t up = boxesUp_.size();
        ++visits_["box: " + (up == 0 ? "none" : up == 1 ? boxesUp_.back() : "nested")];
        ++visits_["link: " + linkState()];
    }

    // What the campaign keeps for the run is taken before the program starts. Blocks it kept
    // later would land among those the program takes and frees, and keep the free space between
    // them from joining again: under Wine, with a state's name kept for each sample, the heap
    // committed about 1 MB more in the hour's last 40 minutes, and with this it held level. Each
    // name is kept once, and a sample holds its index.
    void makeRoomForTheSamples()
    {
        const auto samples = std::size_t(length_ / sampleInterval) + 2;
        for (std::vector<long>* figures : {&resident_, &heap_, &descriptors_, &threads_})
            figures->reserve(samples);
        sampledHandleStates_.reserve(samples);
        sampledMemoryStates_.reserve(samples);
        const auto minutes = std::size_t(length_ / 1min) + 2;
        for (std::vector<long>* figures :
             {&residentByMinute_, &heapByMinute_, &descriptorsByMinute_, &threadsByMinute_})
            figures->reserve(minutes);
        // Five link states, each with the settings window shown or hidden, and four memory states.
        stateNames_.reserve(14);
    }

    std::uint8_t stateIndex(const std::string& name)
    {
        const auto known = std::find(stateNames_.begin(), stateNames_.end(), name);
        if (known != stateNames_.end())
            return std::uint8_t(known - stateNames_.begin());
        stateNames_.push_back(name);
        return std::uint8_t(stateNames_.size() - 1);
    }

    void sampleFigures()
    {
        if (Clock::now() < nextSample_)
            return;
        nextSample_ = Clock::now() + sampleInterval;
        resident_.push_back(residentKilobytes());
        heap_.push_back(heapInUseKilobytes());
        descriptors_.push_back(openDescriptorsNow());
        threads_.push_back(runningThreads());
        sampledHandleStates_.push_back(stateIndex(handleState()));
        sampledMemoryStates_.push_back(stateIndex(memoryState()));
        const std::size_t minute = std::size_t(secondsIn() / 60);
        for (const auto& [samples, minutes] : {std::pair{&resident_, &residentByMinute_},
                                               {&heap_, &heapByMinute_},
                                               {&descriptors_, &descriptorsByMinute_},
                                               {&threads_, &threadsByMinute_}}) {
            if (minutes->size() <= minute)
                minutes->resize(minute + 1, samples->back());
            (*minutes)[minute] = std::max((*minutes)[minute], samples->back());
        }
    }

    // The operator closes the settings window and the main window: the program ends, the port
    // let go.
    void endTheShift()
    {
        note("end of the shift: the main window's close box");
        if (Form2->isVisible())
            Form2->close();
        Form1->close();
        if (Form1->isVisible())
            fail("the main window did not close at the end");
        if (Form1->ComPort1->Connected())
            fail("the port stayed open after the main window closed");
        for (const std::string& fault : line_->takeFaults())
            fail("the line: " + fault);
        foreignBytes_ += line_->foreignBytes();
        checkFlatness();
        windows_.reset();
    }

    // After the warm-up (the first third of the run: fonts, caches and the allocator's pools
    // settle), nothing may grow with the run. Descriptors and threads come back to what the
    // states take (see handleState), so each state is compared with itself, by the median of its
    // samples. Memory is judged on runs long enough to tell a leak from a step: it stands on
    // levels that follow the port and the settings window (see memoryState), so each of those
    // states is judged by its own samples, in quarters, and the whole run may not rise by 2 MB.
    void checkFlatness()
    {
        const std::size_t warmUp = warmUpSamples();
        if (resident_.size() < warmUp + 8)
            return;
        const auto settled = [&](const std::vector<long>& samples) {
            return std::vector<long>(samples.begin() + long(warmUp), samples.end());
        };
        for (const auto& [name, samples, allowed] :
             {std::tuple{"descriptors", &descriptors_, 1 + handlesOfLocksWaitedFor},
              {"threads", &threads_, 1L}}) {
            for (const auto& [state, inHalves] : samplesByHandleStateInHalves(*samples)) {
                if (inHalves.first.empty() || inHalves.second.empty())
                    continue;
                const long before = median(inHalves.first), after = median(inHalves.second);
                if (after > before + allowed)
                    fail(std::string(name) + " grew over the run (" + state +
                         "): " + std::to_string(before) + " in the first half, " +
                         std::to_string(after) + " in the second (medians)");
            }
        }
        if (length_ < 20min)
            return;
        const auto judgeMemory = [&](const char* name, const std::vector<long>& samples) {
            const std::vector<long> quarters = quarterMedians(settled(samples));
            if (quarters.back() - quarters.front() >= 2048)
                fail(std::string(name) + " grew over the run: quarters " + listed(quarters) +
                     " kB");
            for (const auto& [state, inState] : samplesByMemoryState(samples)) {
                const std::vector<long> stateQuarters = quarterMedians(inState);
                if (inState.size() >= minimumSamplesToJudge && risesThroughout(stateQuarters, 64))
                    fail(std::string(name) + " grew over the run (" + state + "): quarters " +
                         listed(stateQuarters) + " kB");
            }
        };
        // Under qemu-user resident memory holds qemu's own heap too, which grows with the code
        // it translates: there the program's heap alone is judged.
        if (!residentMemoryIncludesAnEmulator())
            judgeMemory("resident memory", resident_);
        if (std::find(heap_.begin(), heap_.end(), -1) == heap_.end())
            judgeMemory("the heap in use", heap_);
    }

    // The samples of the warm-up (see checkFlatness); every figure has as many samples.
    std::size_t warmUpSamples() const { return resident_.size() / 3; }

    // The samples after the warm-up, by the state they were taken in (see handleState), in the
    // first half and in the second.
    std::map<std::string, std::pair<std::vector<long>, std::vector<long>>>
    samplesByHandleStateInHalves(const std::vector<long>& samples) const
    {
        const std::size_t warmUp = warmUpSamples();
        const std::size_t half = warmUp + (samples.size() - warmUp) / 2;
        std::map<std::string, std::pair<std::vector<long>, std::vector<long>>> halves;
        for (std::size_t i = warmUp; i < samples.size(); ++i) {
            auto& [first, second] = halves[stateNames_[sampledHandleStates_[i]]];
            (i < half ? first : second).push_back(samples[i]);
        }
        return halves;
    }

    // The samples after the warm-up, by the memory state they were taken in, in order.
    std::map<std::string, std::vector<long>>
    samplesByMemoryState(const std::vector<long>& samples) const
    {
        std::map<std::string, std::vector<long>> byState;
        for (std::size_t i = warmUpSamples(); i < samples.size(); ++i)
            byState[stateNames_[sampledMemoryStates_[i]]].push_back(samples[i]);
        return byState;
    }

    static std::string listed(const std::vector<long>& values)
    {
        std::string text;
        for (const long value : values)
            text += (text.empty() ? "" : ", ") + std::to_string(value);
        return text;
    }

    void report() const
    {
        std::printf("monkey: seed %llu: %llu steps in %.0f s; %llu boxes (%llu nested), %llu "
                    "silences, %llu hang-ups, %llu restarts, %llu stretches of reports checked; "
                    "the event loop's longest wait %lld ms (limit %lld ms)\n",
                    static_cast<unsigned long long>(seed_), static_cast<unsigned long long>(steps_),
                    secondsIn(), static_cast<unsigned long long>(boxesShown_),
                    static_cast<unsigned long long>(nestedBoxes_),
                    static_cast<unsigned long long>(silences_),
                    static_cast<unsigned long long>(hangUps_),
                    static_cast<unsigned long long>(restarts_),
                    static_cast<unsigned long long>(validStretches_),
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(longestGap_).count()),
                    static_cast<long long>(eventLoopStallLimit.count()));
        std::printf("monkey: %llu bytes came on lines the program had not opened\n",
                    static_cast<unsigned long long>(foreignBytes_));
        std::printf("monkey: states visited (after each step):\n");
        for (const auto& [state, times] : visits_)
            std::printf("  %-36s %llu\n", state.c_str(), static_cast<unsigned long long>(times));
        std::printf("monkey: actions taken:\n");
        for (const auto& [action, times] : actionsTaken_)
            std::printf("  %-36s %llu\n", action.c_str(), static_cast<unsigned long long>(times));
        std::printf("monkey: boxes shown:\n");
        for (const auto& [box, times] : boxTexts_)
            std::printf("  %-52s %llu\n", box.c_str(), static_cast<unsigned long long>(times));
        if (!resident_.empty())
            std::printf("monkey: resident %ld kB at the start, %ld kB after the warm-up, %ld kB at "
                        "the end; descriptors %ld, %ld, %ld; threads %ld, %ld, %ld\n",
                        resident_.front(), resident_[warmUpSamples()], resident_.back(),
                        descriptors_.front(), descriptors_[warmUpSamples()], descriptors_.back(),
                        threads_.front(), threads_[warmUpSamples()], threads_.back());
        std::printf("monkey: memory judged by %s\n",
                    residentMemoryIncludesAnEmulator()
                        ? "the heap in use alone (resident memory holds the emulator's too)"
                        : "resident memory and the heap in use");
        for (const auto& [name, samples] :
             {std::pair{"resident kB", &resident_}, {"heap in use kB", &heap_}}) {
            for (const auto& [state, inState] : samplesByMemoryState(*samples))
                std::printf("monkey: %s after the warm-up, %s: %zu samples, %s\n", name,
                            state.c_str(), inState.size(),
                            inState.size() < minimumSamplesToJudge
                                ? "too few to judge"
                                : ("quarters " + listed(quarterMedians(inState))).c_str());
        }
        for (const auto& [name, samples] :
             {std::pair{"descriptors", &descriptors_}, {"threads", &threads_}}) {
            for (const auto& [state, inHalves] : samplesByHandleStateInHalves(*samples)) {
                const auto& [first, second] = inHalves;
                std::printf("monkey: %s after the warm-up, %s: %zu and %zu samples in the halves, "
                            "medians %s and %s\n",
                            name, state.c_str(), first.size(), second.size(),
                            first.empty() ? "-" : std::to_string(median(first)).c_str(),
                            second.empty() ? "-" : std::to_string(median(second)).c_str());
            }
        }
        // Minute by minute: how long the warm-up lasts on this build.
        for (const auto& [name, minutes] : {std::pair{"resident kB", residentByMinute_},
                                            {"heap in use kB", heapByMinute_},
                                            {"descriptors", descriptorsByMinute_},
                                            {"threads", threadsByMinute_}}) {
            std::printf("monkey: %s, the most in each minute:", name);
            for (const long most : minutes)
                std::printf(" %ld", most);
            std::printf("\n");
        }
        std::fflush(stdout);
    }

    const std::uint64_t seed_;
    const std::chrono::seconds length_;
    // Every step also on the standard error as it is taken: what led to a crash.
    const bool trace_ = qEnvironmentVariableIsSet("REELTALLY_MONKEY_TRACE");
    Dice dice_;
    Clock::time_point start_;
    std::unique_ptr<CampaignLine> line_, oldLine_;
    std::uint64_t lines_ = 0, connectedTo_ = 0, foreignBytes_ = 0;
    bool wasConnected_ = false;
    // The names of the controller's lines.
    QTemporaryDir lineDirectory_;
    // The program's settings, kept over its restarts.
    QTemporaryDir settingsDirectory_;
    const QString settingsFile_ = settingsDirectory_.filePath(QStringLiteral("reeltally.ini"));
    std::optional<ProgramWindows> windows_;
    std::optional<SavedSettings> saved_;
    bool garbage_ = false, split_ = false, corrupt_ = false;
    bool restarting_ = false;
    // The kinds of the boxes shown now, the innermost last.
    std::vector<std::string> boxesUp_;
    bool dismissRequested_ = false;

    QTimer heartbeat_;
    Clock::time_point lastBeat_;
    Clock::duration longestGap_{};
    std::uint8_t lampSeen_ = LedOff;
    std::optional<Clock::time_point> lastToggle_;
    std::uint32_t blinkTickSeen_ = 0;
    // The count display as the heartbeat last saw it, and when it last changed.
    QString countSeen_;
    Clock::time_point countChangedAt_;

    Clock::time_point nextSample_;
    std::vector<long> resident_, heap_, descriptors_, threads_;
    std::vector<std::string> stateNames_;
    std::vector<std::uint8_t> sampledHandleStates_, sampledMemoryStates_;
    bool settingsShownSinceStart_ = false;
    std::vector<long> residentByMinute_, heapByMinute_, descriptorsByMinute_, threadsByMinute_;

    std::uint64_t steps_ = 0, boxesShown_ = 0, nestedBoxes_ = 0, silences_ = 0, hangUps_ = 0,
                  restarts_ = 0, validStretches_ = 0;
    std::map<std::string, std::uint64_t> visits_, actionsTaken_, boxTexts_;
    std::deque<std::string> lastSteps_;
    std::optional<std::string> failure_;
};

// A crash ends the run before the test can tell what led to it: the seed and the last steps go to
// the standard error first (formatting there is not safe in a signal handler, but the process is
// lost anyway).
const Campaign* runningCampaign = nullptr;
std::uint64_t runningSeed = 0;

extern "C" void tellTheLastSteps(int signal)
{
    if (runningCampaign)
        std::fprintf(stderr, "monkey: seed %llu: signal %d; the last 50 steps:\n%s",
                     static_cast<unsigned long long>(runningSeed), signal,
                     runningCampaign->lastSteps().c_str());
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Qt's thread pool, where Qt's own image work goes, starts a thread when it has more work than
// threads and lets one go after 30 s without work: left alone, its threads (and on Linux the
// descriptor each holds) follow how busy the last half minute was. Started all at once here and
// kept, they stay the same all through the run, and a thread or descriptor more is the program's.
void fillQtsThreadPool()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int threads = pool->maxThreadCount();
    const auto started = std::make_shared<QSemaphore>();
    const auto allStarted = std::make_shared<QSemaphore>();
    for (int i = 0; i < threads; ++i)
        pool->start([started, allStarted] {
            started->release();
            allStarted->acquire();
        });
    started->acquire(threads);
    allStarted->release(threads);
}

// Qt keeps the pictures its style draws (the buttons' faces, one for each size, state and palette)
// in its pixmap cache, up to 10 MB and then dropping the oldest: filling, it rises for the best
// part of an hour and looks like a leak. Kept small, it is full within the warm-up, and what
// grows after it is the program's.
void keepQtsPixmapCacheSmall()
{
    QPixmapCache::setCacheLimit(256);
}

void runCampaign(std::uint64_t seed, std::chrono::seconds length)
{
    fillQtsThreadPool();
    keepQtsPixmapCacheSmall();
    Campaign campaign(seed, length);
    runningCampaign = &campaign;
    runningSeed = seed;
    constexpr int crashes[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL};
    for (const int signal : crashes)
        std::signal(signal, tellTheLastSteps);
    campaign.run();
    for (const int signal : crashes)
        std::signal(signal, SIG_DFL);
    runningCampaign = nullptr;
    ASSERT_FALSE(campaign.failure())
        << "seed " << seed << ": " << *campaign.failure() << "\nthe last 50 steps:\n"
        << campaign.lastSteps();
    // Every state the weights are for comes within minutes; a short run may miss one.
    if (length < 5min)
        return;
    for (const char* state :
         {"window: main alone", "window: settings shown", "box: none", "box: warning",
          "box: error box", "link: disconnected", "link: reports coming",
          "link: connected, no reports", "link: line hung up"})
        EXPECT_TRUE(campaign.visits().contains(state))
            << "seed " << seed << ": " << state << " never came";
}

std::chrono::seconds campaignLength()
{
    return std::chrono::seconds(numberFromEnvironment("REELTALLY_MONKEY_SECONDS", 30));
}

// The seed of CI's every run, so one campaign is the same from run to run.
TEST(Campaign, fixedSeedKeepsEveryRule)
{
    runCampaign(numberFromEnvironment("REELTALLY_MONKEY_SEED", 20270101), campaignLength());
}

// A seed of its own each run, printed so that a failure can be replayed with `make monkey SEED=`.
TEST(Campaign, newSeedKeepsEveryRule)
{
    if (qEnvironmentVariableIsSet("REELTALLY_MONKEY_SEED"))
        GTEST_SKIP() << "the seed is given";
    runCampaign(std::uint64_t(Clock::now().time_since_epoch().count()) % 1000000007,
                campaignLength());
}

} // namespace
