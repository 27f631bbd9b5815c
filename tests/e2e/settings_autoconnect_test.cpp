/*
 * Checks what the program does at its start with the ports that are listed and the settings file
 * it is given. A test sets the port source and writes the file first, because the constructor of
 * ProgramWindows already reads both and may connect at once. The bytes at the far end of a
 * pseudo-terminal, the recorded boxes and the state of the windows then tell whether it connected.
 * The last test uses the system's own port list instead, with a link made in /dev.
 */
#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "link/WireFormat.h"
#include "platform/PortEnumeration.h"
#include "support/FileContent.h"
#include "support/ProgramWindows.h"
#include "support/PseudoTerminal.h"
#include "support/QtPrinters.h"
#include "support/RecordingPresenter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

// Adding a char to a QByteArray appends exactly one byte, so a value of 0 becomes a real second
// byte and does not end the data.
QByteArray command(std::uint8_t code, char value)
{
    return QByteArray(1, char(code)) + value;
}

// The handshake's first two commands; nothing answers them here.
const QByteArray handshake = command(CmdMonitor, 0) + command(CmdRequestSerial, 0);

// The settings file is only a path here and does not exist until a test stores it. The path is
// built from the directory, which must therefore be declared before it.
class SettingsStartTest : public ::testing::Test {
protected:
    // The port source is shared by the whole program, so it is dropped after each test and cannot
    // reach into the next one.
    void TearDown() override { setPortSource({}); }

    QTemporaryDir directory;
    const QString settingsFile = directory.filePath(QStringLiteral("reeltally.ini"));
    RecordingPresenter boxes;
};

TEST_F(SettingsStartTest, savedAutoConnectConnectsBeforeTheMainWindowIsShown)
{
    PseudoTerminal line;
    // COMPortNo=0 in the file picks the first port of the list, which is this one.
    setPortSource([&] { return QStringList{line.slavePath()}; });
    store(settingsFile, "[Communication]\r\nCOMPortNo=0\r\nAutoConnect=1\r\n");

    ProgramWindows windows(settingsFile);
    // Read before show(), so these bytes can only come from the start itself. Nothing answers, so
    // the handshake stops after its first two commands.
    const QByteArray beforeShown = line.readAllFor(100ms);
    EXPECT_FALSE(Form1->isVisible());
    Form1->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Form1));

    EXPECT_EQ(beforeShown, handshake);
    EXPECT_TRUE(Form1->ComPort1->Connected());
    EXPECT_EQ(Form2->Button1->text(), QStringLiteral("Disconnect"));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(SettingsStartTest, aPortThatCannotBeOpenedShowsTheErrorBoxFirstAndStartsDisconnected)
{
    setPortSource([] { return QStringList{QStringLiteral("reeltally-no-such-port")}; });
    store(settingsFile, "[Communication]\r\nCOMPortNo=0\r\nAutoConnect=1\r\n");
    // Starts as true, so the check below passes only if the box was really shown and the callback
    // ran.
    bool mainWindowShownAtBox = true;
    // Set before the windows are built, because the box appears during their construction.
    boxes.onShow = [&](const ModalBox&) { mainWindowShownAtBox = Form1->isVisible(); };

    ProgramWindows windows(settingsFile);
    Form1->show();

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("Unable to open com port")))
        << boxes.boxes[0].text.toStdString();
    EXPECT_FALSE(mainWindowShownAtBox);
    EXPECT_FALSE(Form1->ComPort1->Connected());
}

#ifndef _WIN32
// A virtual port published as a link in /dev, as socat or the simulator publish one: Linux port
// enumeration lists it.
class DeviceLink {
public:
    DeviceLink(const QString& name, const QString& target)
        : path_(QStringLiteral("/dev/") + name)
    {
        // Creating a link fails when the name exists, so one left by an earlier process with the
        // same id is removed first.
        QFile::remove(path_);
        created_ = QFile::link(target, path_);
    }
    ~DeviceLink()
    {
        // Removes the link only if this object made it.
        if (created_)
            QFile::remove(path_);
    }
    // A copy would remove the same link a second time.
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    bool created() const { return created_; }

private:
    QString path_;
    bool created_ = false;
};

TEST_F(SettingsStartTest, aPseudoTerminalLinkedInDevIsListedUnderTheLinkNameAndConnects)
{
    PseudoTerminal line;
    // The process id keeps test runs that go on at the same time from using the same name.
    const QString name = QStringLiteral("ttyReeltally%1").arg(getpid());
    const QString notATerminal = name + QStringLiteral("null");
    // Declared after the line, so the link is removed before the pseudo-terminal it points to is
    // closed.
    DeviceLink link(name, line.slavePath());
    DeviceLink otherLink(notATerminal, QStringLiteral("/dev/null"));
    if (!link.created() || !otherLink.created())
        GTEST_SKIP() << "cannot publish a link in /dev (needs root)";

    // No settings file was stored, so nothing connects until the button is clicked.
    ProgramWindows windows(settingsFile);
    const int index = Form2->ComComboBox1->findText(name);
    ASSERT_GE(index, 0);
    // A link to a device that is not a terminal must be left out, even though its name begins like
    // that of a listed port.
    EXPECT_EQ(Form2->ComComboBox1->findText(notATerminal), -1);
    Form2->ComComboBox1->setCurrentIndex(index);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    QTest::mouseClick(Form2->Button1, Qt::LeftButton);

    EXPECT_EQ(line.readAllFor(100ms), handshake);
    EXPECT_TRUE(Form1->ComPort1->Connected());
    EXPECT_TRUE(boxes.boxes.empty());
}
#endif

} // namespace
