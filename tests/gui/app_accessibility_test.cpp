// What assistive technology reads of the main window, through Qt's accessibility interfaces: what
// a screen reader, UI Automation or an AT-SPI client is given.

#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "platform/PortEnumeration.h"
#include "platform/Ticks.h"
#include "support/ProgramWindows.h"
#include "support/PseudoTerminal.h"
#include "support/QtPrinters.h"

#include <QAccessible>
#include <gtest/gtest.h>
#include <optional>

namespace {

QAccessibleInterface* accessibleOf(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// As assistive technology finds the controls: by walking down from the window.
bool isBelow(QAccessibleInterface* root, QAccessibleInterface* wanted)
{
    for (int index = 0; index < root->childCount(); ++index) {
        QAccessibleInterface* child = root->child(index);
        if (child == wanted || isBelow(child, wanted))
            return true;
    }
    return false;
}

QString valueOf(QObject* control)
{
    return accessibleOf(control)->text(QAccessible::Value);
}

// What an AT-SPI client or UI Automation reads through the text interface.
QString textOf(QObject* control)
{
    QAccessibleTextInterface* text = accessibleOf(control)->textInterface();
    return text ? text->text(0, text->characterCount()) : QStringLiteral("(no text)");
}

// A status report, as the frame receiver hands it on.
void receiveStatus(std::uint8_t selector, std::uint32_t count)
{
    const std::uint8_t frame[] = {5,
                                  0xA1,
                                  selector,
                                  std::uint8_t(count >> 16),
                                  std::uint8_t(count >> 8),
                                  std::uint8_t(count)};
    Form1->DataReceived(frame);
}

// The program's windows with a pseudo-terminal as the one port, so that Connect connects, and a
// tick count the test moves on.
class MainWindowAccessibility : public ::testing::Test {
protected:
    void SetUp() override
    {
        setPortSource([this] { return QStringList{line.slavePath()}; });
        setTickSource([this] { return ticks; });
        windows.emplace();
    }

    void TearDown() override
    {
        windows.reset();
        setTickSource({});
        setPortSource({});
    }

    PseudoTerminal line;
    std::uint32_t ticks = 100000;
    std::optional<ProgramWindows> windows;
};

TEST_F(MainWindowAccessibility, namesEachControlAndReadsWhatTheDisplaysAndTheLampShow)
{
    const struct {
        QWidget* control;
        QAccessible::Role role;
        QString name;
        QString value;
    } controls[] = {
        {Form1->StaticText1, QAccessible::StaticText, "Count", "88888"},
        {Form1->StaticText2, QAccessible::StaticText, "Selector", "8.8"},
        {Form1->StaticText3, QAccessible::StaticText, "COUNT", "COUNT"},
        {Form1->Image1, QAccessible::Graphic, "RECEIVE DATA", "Not connected"},
        {Form1->Label1, QAccessible::StaticText, "RECEIVE DATA", ""},
        {Form1->Button1, QAccessible::Button, "RESET", ""},
        {Form1->Button2, QAccessible::Button, "SETTING", ""},
        {Form1->SpeedButton1, QAccessible::Button, "Selector up", ""},
        {Form1->SpeedButton2, QAccessible::Button, "Selector down", ""},
        {Form1->Image2, QAccessible::Graphic, REELTALLY_MAKER, ""},
    };
    for (const auto& c : controls) {
        const std::string which = c.control->objectName().toStdString();
        QAccessibleInterface* control = accessibleOf(c.control);
        EXPECT_TRUE(isBelow(accessibleOf(Form1), control)) << which;
        EXPECT_EQ(control->role(), c.role) << which;
        EXPECT_EQ(control->text(QAccessible::Name), c.name) << which;
        EXPECT_EQ(control->text(QAccessible::Value), c.value) << which;
        if (!c.value.isEmpty()) {
            EXPECT_EQ(textOf(c.control), c.value) << which;
        }
    }
    // "RECEIVE DATA" labels the lamp, which has no text of its own.
    const auto labels = accessibleOf(Form1->Image1)->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first, accessibleOf(Form1->Label1));
}

// So that a screen reader announces each window as it opens.
TEST_F(MainWindowAccessibility, bothWindowsAreWindowsNamedByTheirTitles)
{
    for (QWidget* window : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form2)}) {
        QAccessibleInterface* accessible = accessibleOf(window);
        EXPECT_EQ(accessible->role(), QAccessible::Window) << window->objectName().toStdString();
        EXPECT_EQ(accessible->text(QAccessible::Name), window->windowTitle())
            << window->objectName().toStdString();
    }
    EXPECT_FALSE(Form1->windowTitle().isEmpty());
    EXPECT_NE(accessibleOf(Form1->Panel1)->role(), QAccessible::Window) << "a control inside";
}

TEST_F(MainWindowAccessibility, theDisplaysReadTheCountAndSelectorOnTheScreenAfterEveryReport)
{
    receiveStatus(1, 42);
    EXPECT_EQ(valueOf(Form1->StaticText1), "42");
    EXPECT_EQ(valueOf(Form1->StaticText2), "0.5");
    // While the machine counts: a new count with several new digits on every report, across the
    // 24-bit wrap, and a selector code that leaves the selector as it was.
    std::uint32_t count = 16777215 - 37 * 500;
    for (int report = 0; report < 1000; ++report) {
        count = (count + 37) % 16777216;
        receiveStatus(report % 2 ? 8 : 7, count);
        ASSERT_EQ(valueOf(Form1->StaticText1), QString::number(count)) << "report " << report;
        ASSERT_EQ(textOf(Form1->StaticText1), Form1->StaticText1->text()) << "report " << report;
    }
    EXPECT_EQ(valueOf(Form1->StaticText2), "SN");
}

TEST_F(MainWindowAccessibility, theLampSaysNotConnectedReceivingOrConnectedIdleAsItShows)
{
    EXPECT_EQ(valueOf(Form1->Image1), "Not connected"); // the designed look, before any connect
    Form2->Button1Click(Form2->Button1);
    ASSERT_TRUE(Form1->ComPort1->Connected());
    EXPECT_EQ(valueOf(Form1->Image1), "Connected, idle");

    // Status reports every 100 ms blink the lamp; between them the watchdog ticks.
    for (int report = 0; report < 20; ++report) {
        ticks += 100;
        receiveStatus(1, std::uint32_t(report));
        if (report % 4 == 3)
            Form1->Timer1Timer(Form1->Timer1);
        EXPECT_EQ(valueOf(Form1->Image1), "Receiving") << "report " << report;
    }
    // The reports stop: after two seconds without a blink the watchdog's tick sees it.
    for (int tick = 0; tick < 5; ++tick) {
        ticks += 400;
        Form1->Timer1Timer(Form1->Timer1);
    }
    EXPECT_EQ(valueOf(Form1->Image1), "Connected, idle");
    ticks += 400;
    receiveStatus(1, 20);
    EXPECT_EQ(valueOf(Form1->Image1), "Receiving");

    Form2->Button1Click(Form2->Button1);
    ASSERT_FALSE(Form1->ComPort1->Connected());
    EXPECT_EQ(valueOf(Form1->Image1), "Not connected");
}

} // namespace
