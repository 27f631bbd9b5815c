#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "link/WireFormat.h"
#include "platform/PortEnumeration.h"
#include "platform/Ticks.h"
#include "support/ProgramWindows.h"
#include "support/PseudoTerminal.h"
#include "support/RecordingPresenter.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Both windows, the main window shown, with a pseudo-terminal as the one port the system lists,
// so that Connect opens it. Clicks and keys go through the main window's window, as the window
// system delivers them.
class SettingsOverMainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        setPortSource([this] { return QStringList{line.slavePath()}; });
        setTickSource([this] { return ticks; });
        windows.emplace();
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    }

    void TearDown() override
    {
        windows.reset();
        setTickSource({});
        setPortSource({});
    }

    static void clickInMainWindow(QWidget* control)
    {
        QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {},
                          control->mapTo(Form1, control->rect().center()));
    }

    static void pressSpaceOn(QWidget* button)
    {
        button->setFocus();
        QTest::keyClick(Form1->windowHandle(), Qt::Key_Space);
    }

    // The ways the operator can act on the main window: RESET and the up arrow by the mouse,
    // RESET by the keyboard, a close request. Before any connect each button shows a box, so
    // the boxes count what got through.
    void actOnTheMainWindow()
    {
        clickInMainWindow(Form1->Button1);
        clickInMainWindow(Form1->SpeedButton1);
        pressSpaceOn(Form1->Button1);
        closeRequestRefused = !Form1->close();
    }

    PseudoTerminal line;
    std::uint32_t ticks = 1000;
    std::optional<ProgramWindows> windows;
    RecordingPresenter boxes;
    bool closeRequestRefused = false;
};

TEST_F(SettingsOverMainWindow, whileShownTheMainWindowTakesNoInputAndClosingItGivesTheInputBack)
{
    const std::function<void()> closings[] = {
        [] { QTest::mouseClick(Form2->Button3, Qt::LeftButton); }, // OK
        [] { Form2->close(); },                                    // its close box
    };
    for (const auto& closeSettings : closings) {
        clickInMainWindow(Form1->Button2);
        ASSERT_TRUE(Form2->isVisible());
        actOnTheMainWindow();
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_TRUE(closeRequestRefused);
        EXPECT_TRUE(Form1->isVisible());
        EXPECT_TRUE(Form2->isVisible());

        closeSettings();
        ASSERT_FALSE(Form2->isVisible());
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        clickInMainWindow(Form1->Button1);
        pressSpaceOn(Form1->Button1);
        EXPECT_EQ(boxes.boxes.size(), 2u);
        boxes.boxes.clear();
    }
}

// The main window as the operator sees it, with the settings window hidden and then shown over
// it in the same state; the settings window is shown by the SETTING button's own handler, so the
// mouse leaves no hover on the main window.
std::pair<QImage, QImage> mainWindowWithoutAndWithSettings()
{
    const QImage without = Form1->grab().toImage();
    Form1->Button2->click();
    EXPECT_TRUE(Form2->isVisible());
    const QImage with = Form1->grab().toImage();
    Form2->close();
    return {without, with};
}

QByteArray statusReport(std::uint32_t count)
{
    const char message[] = {char(StatusReport), 0x01, char(count >> 16), char(count >> 8),
                            char(count)};
    QByteArray frame;
    frame.append(char(FrameSync)).append(char(FrameStart)).append(char(sizeof message));
    return frame.append(message, sizeof message);
}

TEST_F(SettingsOverMainWindow, theMainWindowKeepsEveryLookAndShowsTheLinkWhileSettingsAreShown)
{
    auto [designedWithout, designedWith] = mainWindowWithoutAndWithSettings();
    EXPECT_TRUE(designedWithout == designedWith) << "designed look";

    Form1->Button2->click();
    Form2->Button1->click(); // Connect
    ASSERT_TRUE(Form1->ComPort1->Connected());
    const QImage connected = Form1->grab().toImage();
    Form2->close();
    EXPECT_TRUE(connected == Form1->grab().toImage()) << "connected look, lamp dim";

    // Status reports while the settings window is shown: each reaches the displays, and the lamp
    // goes on blinking.
    Form1->Button2->click();
    std::vector<std::uint8_t> lampStates;
    for (std::uint32_t count = 1; count <= 4; ++count) {
        ticks += 300;
        line.write(statusReport(count));
        QElapsedTimer clock;
        clock.start();
        while (Form1->StaticText1->text() != QString::number(count) && clock.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(Form1->StaticText1->text(), QString::number(count));
        lampStates.push_back(LedState[1]);
        const QImage window = Form1->grab().toImage();
        const QColor lamp = window.pixelColor(
            (QPointF(Form1->Image1->mapTo(Form1, QPoint(12, 12))) * window.devicePixelRatio())
                .toPoint());
        EXPECT_GT(lamp.red(), LedState[1] == LedLit ? 200 : 90) << "count " << count;
        EXPECT_LT(lamp.green(), 80) << "count " << count;
    }
    EXPECT_EQ(lampStates, (std::vector<std::uint8_t>{LedLit, LedDim, LedLit, LedDim}));
    Form2->close();
    auto [countingWithout, countingWith] = mainWindowWithoutAndWithSettings();
    EXPECT_TRUE(countingWithout == countingWith) << "connected look, counting";

    Form1->Button2->click();
    Form2->Button1->click(); // Disconnect
    ASSERT_FALSE(Form1->ComPort1->Connected());
    Form2->close();
    auto [disconnectedWithout, disconnectedWith] = mainWindowWithoutAndWithSettings();
    EXPECT_TRUE(disconnectedWithout == disconnectedWith) << "disconnected look";
    EXPECT_TRUE(boxes.boxes.empty());
}

} // namespace
