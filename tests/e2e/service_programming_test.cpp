/*
 * Types serial numbers and warranty dates into the settings window's two fields and compares the
 * exact bytes that come out at the far end of a pseudo-terminal held by the test. A field starts
 * read-only; Ctrl+K empties and opens it, text is typed, and Ctrl+Enter checks the text and writes
 * it as three two-byte commands. Refused text leads to an error box, which the recording presenter
 * collects instead of showing. An expectation of no bytes means that none arrived within the 100
 * ms that sent() listens.
 */
#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "support/ProgramWindows.h"
#include "support/PseudoTerminal.h"
#include "support/RecordingPresenter.h"

#include <QTest>
#include <gtest/gtest.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Converts to unsigned bytes, so that values above 127, such as 226, compare equal whatever the
// sign of char.
Bytes bytesOf(const QByteArray& data)
{
    return Bytes(data.begin(), data.end());
}

// The settings window over a line whose far end the test plays: Form1->ComPort1 is open on the
// pseudo-terminal's slave side.
class ServiceMode : public ::testing::Test {
protected:
    // The port is opened directly and not through the Connect button, so no handshake bytes mix
    // with those the tests expect. The window is shown because the tests send it key presses.
    ServiceMode()
    {
        Form1->ComPort1->setPort(line.slavePath());
        Form1->ComPort1->open();
        Form2->show();
    }
    // The body runs before the members are destroyed, so the port is closed while the windows and
    // the pseudo-terminal still exist.
    ~ServiceMode() override { Form1->ComPort1->close(); }

    static void chord(TEdit* field) { QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier); }
    // The key press is handled before keyClick returns, so by then the commands are written or the
    // error box is recorded. commitTimed relies on this.
    static void commit(TEdit* field)
    {
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    }

    // The chord empties the field first, so the text replaces what was there and can be used again
    // on a field that is already open.
    static void openAndType(TEdit* field, const QString& text)
    {
        chord(field);
        QTest::keyClicks(field, text);
    }

    // What reaches the controller's end of the line shortly after.
    Bytes sent() { return bytesOf(line.readAllFor(100ms)); }

    // Commits the field and returns what reached the line. The commit writes its three commands
    // with a 5 ms pause between each two, so it holds the window thread for at least 10 ms. (The
    // gaps as a reading thread sees them are not used: on a busy machine it wakes late and merges
    // commands.)
    Bytes commitTimed(TEdit* field)
    {
        const auto start = std::chrono::steady_clock::now();
        commit(field);
        const auto held = std::chrono::steady_clock::now() - start;
        // A failure here does not end the function, so the bytes are still returned and compared
        // by the caller.
        EXPECT_GE(held, 10ms) << "the commit did not pause between its commands";
        return sent();
    }

    // Declared first so that it is built before and destroyed after the line and the presenter.
    ProgramWindows windows;
    PseudoTerminal line;
    RecordingPresenter boxes;
};

// 123456 is 1 * 65536 + 226 * 256 + 64, so command 90 carries 64, 91 carries 226 and 92 carries 1.
// The second text is the same number in hexadecimal, marked by a leading $.
TEST_F(ServiceMode, serialNumberGoesOutAsThreeCommandsAtLeastFiveMsApart)
{
    for (const char* text : {"123456", "$1E240"}) {
        SCOPED_TRACE(text);
        openAndType(Form2->Edit1, QString::fromLatin1(text));
        EXPECT_EQ(commitTimed(Form2->Edit1), (Bytes{90, 64, 91, 226, 92, 1}));

        EXPECT_EQ(Form2->Edit1->text(), QString::fromLatin1(text));
        EXPECT_FALSE(Form2->Edit1->isReadOnly());
    }
    EXPECT_TRUE(boxes.boxes.empty());

    // The field stays open with its text: committing again writes the same value again.
    commit(Form2->Edit1);
    EXPECT_EQ(sent(), (Bytes{90, 64, 91, 226, 92, 1}));
}

// The year is read from the first four characters, the month from the sixth and seventh and the
// day from the ninth and tenth, so neither the separators nor trailing text matter. Year and month
// are packed as 2024 * 16 + 5 = 0x7E85: command 106 carries the day 7, 107 the low byte 133 and
// 108 the high byte 126.
TEST_F(ServiceMode, warrantyStartIsReadFromItsFixedCharacterPositions)
{
    for (const char* text : {"2024/05/07", "2024-05-07", "2024.05.07", "2024/05/07xyz"}) {
        SCOPED_TRACE(text);
        openAndType(Form2->Edit2, QString::fromLatin1(text));
        EXPECT_EQ(commitTimed(Form2->Edit2), (Bytes{106, 7, 107, 133, 108, 126}));
    }

    // A year below 1000 is typed with its leading zero: 999 * 16 + 1 = 0x3E71.
    openAndType(Form2->Edit2, QStringLiteral("0999/01/05"));
    commit(Form2->Edit2);
    EXPECT_EQ(sent(), (Bytes{106, 5, 107, 0x71, 108, 0x3E}));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ServiceMode, refusedTextShowsOneErrorBoxSendsNothingAndStaysInTheField)
{
    struct Refusal {
        TEdit* field;
        const char* text;
        const char* box;
    };
    // Two kinds of refusal. Text that is not a number is quoted as it was cut out: in "2024/5/17"
    // the month's two characters are "5/". Numbers are held to the room they have on the line: 24
    // bits for the serial number, 12 for the year, 4 for the month and 8 for the day. A month up
    // to 15 is therefore within range.
    const Refusal refusals[] = {
        {Form2->Edit1, "", "'' is not a valid integer value."},
        {Form2->Edit1, "123456 ", "'123456 ' is not a valid integer value."},
        {Form2->Edit1, "16777216", "Serial Number must be from 0 to 16777215."},
        {Form2->Edit1, "-1", "Serial Number must be from 0 to 16777215."},
        {Form2->Edit2, "", "'' is not a valid integer value."},
        {Form2->Edit2, "2024/5/17", "'5/' is not a valid integer value."},
        {Form2->Edit2, "999/01/05", "'999/' is not a valid integer value."},
        {Form2->Edit2, "4096/01/01", "Warranty Start year must be from 0 to 4095."},
        {Form2->Edit2, "2024/16/01", "Warranty Start month must be from 0 to 15."},
        {Form2->Edit2, "2024/01/-1", "Warranty Start day must be from 0 to 255."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.text);
        // All rows share one fixture, so the box of the row before must go for the size check to
        // mean one box per row.
        boxes.boxes.clear();
        openAndType(r.field, QString::fromLatin1(r.text));
        commit(r.field);

        // Fatal, because the next lines index the first box.
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].kind, ModalBox::Kind::ErrorBox);
        EXPECT_EQ(boxes.boxes[0].text, QString::fromLatin1(r.box));
        EXPECT_EQ(sent(), Bytes{});
        EXPECT_EQ(r.field->text(), QString::fromLatin1(r.text));
        EXPECT_FALSE(r.field->isReadOnly());
    }
}

// setText works on a read-only field while typing does not, which is how the test fills a field
// that is still locked. A second chord on an open field empties it again and does not lock it.
TEST_F(ServiceMode, chordEmptiesAndUnlocksTheFieldAndTypesNoCharacter)
{
    for (TEdit* field : {Form2->Edit1, Form2->Edit2}) {
        field->setText(QStringLiteral("1193046"));
        QTest::keyClicks(field, QStringLiteral("99"));
        EXPECT_EQ(field->text(), QStringLiteral("1193046")) << "a read-only field takes no typing";

        chord(field);
        EXPECT_FALSE(field->isReadOnly());
        EXPECT_EQ(field->text(), QString());

        QTest::keyClicks(field, QStringLiteral("42"));
        EXPECT_EQ(field->text(), QStringLiteral("42"));
        chord(field);
        EXPECT_FALSE(field->isReadOnly());
        EXPECT_EQ(field->text(), QString());
    }
    EXPECT_EQ(sent(), Bytes{});
    EXPECT_TRUE(boxes.boxes.empty());
}

// The field holds a valid number in both halves, so the missing bytes are due to the lock in the
// first and to the plain Enter in the second, not to refused text.
TEST_F(ServiceMode, onlyCtrlEnterInAnOpenFieldCommits)
{
    Form2->Edit1->setText(QStringLiteral("123456"));
    commit(Form2->Edit1);
    EXPECT_EQ(sent(), Bytes{}) << "Ctrl+Enter in a read-only field";
    EXPECT_TRUE(Form2->Edit1->isReadOnly());
    EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("123456"));

    openAndType(Form2->Edit1, QStringLiteral("123456"));
    QTest::keyClick(Form2->Edit1, Qt::Key_Return);
    EXPECT_EQ(sent(), Bytes{}) << "plain Enter in an open field";
    EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("123456"));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ServiceMode, commitWhileTheLinkIsClosedShowsPortNotOpenAndSendsNothing)
{
    // Undoes the open of the fixture's constructor. The text typed next is valid, so the box can
    // only be about the port.
    Form1->ComPort1->close();
    openAndType(Form2->Edit1, QStringLiteral("123456"));
    commit(Form2->Edit1);

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Port Not Open."));
    EXPECT_EQ(sent(), Bytes{});
    EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("123456"));
}

TEST_F(ServiceMode, anOpenFieldStaysOpenWithItsTextWhenTheWindowIsClosedAndShownAgain)
{
    openAndType(Form2->Edit2, QStringLiteral("2024/05/07"));
    Form2->close();
    EXPECT_FALSE(Form2->isVisible());
    Form2->show();

    EXPECT_FALSE(Form2->Edit2->isReadOnly());
    EXPECT_EQ(Form2->Edit2->text(), QStringLiteral("2024/05/07"));
    // The field that was never opened is still locked, so showing the window again unlocks nothing
    // by itself.
    EXPECT_TRUE(Form2->Edit1->isReadOnly());
}

TEST_F(ServiceMode, deviceReportReplacesTheTypedTextAndLeavesTheFieldOpen)
{
    openAndType(Form2->Edit1, QStringLiteral("777"));
    openAndType(Form2->Edit2, QStringLiteral("1999/01/01"));

    // Frames as they look once their 80 7F start is removed: 5, then five bytes. 0x123456 is
    // 1193046. In the warranty report 0x7E45 is 2020 * 16 + 5, followed by the day 7.
    const std::uint8_t serialNumberReport[] = {5, 0xA2, 0x00, 0x12, 0x34, 0x56};
    const std::uint8_t warrantyStartReport[] = {5, 0xA3, 0x00, 0x7E, 0x45, 0x07};
    // Handed straight to the window, past the line and its receiver.
    Form1->DataReceived(serialNumberReport);
    Form1->DataReceived(warrantyStartReport);

    EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("1193046"));
    EXPECT_EQ(Form2->Edit2->text(), QStringLiteral("2020/05/07"));
    EXPECT_FALSE(Form2->Edit1->isReadOnly());
    EXPECT_FALSE(Form2->Edit2->isReadOnly());
    // The serial report is answered with CmdRequestWarranty 0 and the warranty report with
    // CmdMonitor 1, in that order.
    EXPECT_EQ(sent(), (Bytes{5, 0, 1, 1})) << "the handshake goes on as usual";
}

} // namespace
