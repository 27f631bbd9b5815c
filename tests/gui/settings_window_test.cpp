#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "platform/PortEnumeration.h"
#ifndef _WIN32
#include "support/FileAccess.h"
#endif
#include "support/FileContent.h"
#include "support/ProcessFigures.h"
#include "support/ProgramWindows.h"
#include "support/QtPrinters.h"
#include "support/RecordingPresenter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

QStringList items(const QComboBox& list)
{
    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names << list.itemText(i);
    return names;
}

QString picked(const QComboBox& list)
{
    return list.currentIndex() < 0 ? QString() : list.currentText();
}

// The system's ports, as the tests set them. None of these names can be opened, so a connect
// shows its error box: a box is how a test sees that an auto-connect was attempted.
class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setPortSource([this] { return ports; });
    }

    void TearDown() override { setPortSource({}); }

    void showSettings() { QTest::mouseClick(Form1->Button2, Qt::LeftButton); }

    std::optional<QStringList> ports =
        QStringList{QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM10")};
    QTemporaryDir directory;
    const QString settingsFile = directory.filePath(QStringLiteral("reeltally.ini"));
    RecordingPresenter boxes;
};

TEST_F(SettingsWindowTest, startsWithTheSavedPickAndAutoConnectChoice)
{
    struct Case {
        QByteArray settings;
        const char* picked;
        bool ticked;
        bool connects;
    };
    const Case cases[] = {
        {{}, "COM1", false, false},
        {"[Communication]\r\nCOMPortNo=2\r\n", "COM2", false, false},
        {"[Communication]\r\nCOMPortNo=0x1\r\n", "COM10", false, false},
        {"[Communication]\r\nCOMPortNo=2x\r\n", "COM1", false, false},
        {"[Communication]\r\nCOMPortNo=3\r\nAutoConnect=1\r\n", "", true, false},
        {"[Communication]\r\nCOMPortNo=-1\r\nAutoConnect=1\r\n", "", true, false},
        {"[Communication]\r\nCOMPortNo=1\r\nAutoConnect=2\r\n", "COM10", true, true},
        {"[Communication]\r\nCOMPortNo=1\r\nAutoConnect=-1\r\n", "COM10", true, true},
        {"[Communication]\r\nCOMPortNo=1\r\nAutoConnect=yes\r\n", "COM10", false, false},
        {"[Communication]\r\nCOMPortNo=1\r\nAutoConnect=\r\n", "COM10", false, false},
    };
    for (const Case& c : cases) {
        QFile::remove(settingsFile);
        if (!c.settings.isNull())
            store(settingsFile, c.settings);
        boxes.boxes.clear();
        ProgramWindows windows(settingsFile);
        EXPECT_EQ(items(*Form2->ComComboBox1), (QStringList{"COM1", "COM10", "COM2"}));
        EXPECT_EQ(picked(*Form2->ComComboBox1), QString::fromLatin1(c.picked))
            << c.settings.constData();
        EXPECT_EQ(Form2->CheckBox1->isChecked(), c.ticked) << c.settings.constData();
        EXPECT_EQ(boxes.boxes.size(), c.connects ? 1u : 0u) << c.settings.constData();
        EXPECT_FALSE(Form2->isVisible());
    }
}

TEST_F(SettingsWindowTest, afterRefreshNothingIsPickedOkSavesMinusOneAndTheNextStartPicksNothing)
{
    store(settingsFile, "[Communication]\r\nCOMPortNo=1\r\nAutoConnect=1\r\n");
    ports = QStringList{QStringLiteral("COM10")};
    {
        ProgramWindows windows(settingsFile);
        boxes.boxes.clear(); // the auto-connect's
        ports = QStringList{QStringLiteral("COM3"), QStringLiteral("com2")};
        showSettings();
        EXPECT_EQ(items(*Form2->ComComboBox1), QStringList{"COM10"})
            << "showing the window does not refresh";
        QTest::mouseClick(Form2->Button2, Qt::LeftButton);
        EXPECT_EQ(items(*Form2->ComComboBox1), (QStringList{"com2", "COM3"}));
        EXPECT_EQ(Form2->ComComboBox1->currentIndex(), -1);
        QTest::mouseClick(Form2->Button3, Qt::LeftButton);
        EXPECT_EQ(stored(settingsFile), "[Communication]\r\nCOMPortNo=-1\r\nAutoConnect=1\r\n");
    }
    ProgramWindows nextStart(settingsFile);
    EXPECT_EQ(Form2->ComComboBox1->currentIndex(), -1);
    EXPECT_TRUE(Form2->CheckBox1->isChecked());
    EXPECT_TRUE(boxes.boxes.empty()) << "no auto-connect";
}

TEST_F(SettingsWindowTest, aFailedEnumerationLeavesTheListAsItWas)
{
    ProgramWindows windows(settingsFile);
    Form2->ComComboBox1->setCurrentIndex(2);
    ports.reset();
    showSettings();
    QTest::mouseClick(Form2->Button2, Qt::LeftButton);
    EXPECT_EQ(items(*Form2->ComComboBox1), (QStringList{"COM1", "COM10", "COM2"}));
    EXPECT_EQ(picked(*Form2->ComComboBox1), QStringLiteral("COM2"));

    ProgramWindows nextStart(settingsFile);
    EXPECT_EQ(Form2->ComComboBox1->count(), 0);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(SettingsWindowTest, okWritesBothKeysKeepsEveryOtherLineAndHidesTheWindow)
{
    store(settingsFile,
          "; REELTALLY\r\n[Window]\r\nLeft=3\r\n\r\n[COMMUNICATION]\r\ncomportno=0\r\nNote=keep "
          "me\r\n\r\n"
          "[Tail]\r\nx=1");
    ProgramWindows windows(settingsFile);
    showSettings();
    EXPECT_TRUE(Form2->isVisible());
    Form2->ComComboBox1->setCurrentIndex(2);
    QTest::mouseClick(Form2->CheckBox1, Qt::LeftButton);
    QTest::mouseClick(Form2->Button3, Qt::LeftButton);
    EXPECT_EQ(
        stored(settingsFile),
        "; REELTALLY\r\n[Window]\r\nLeft=3\r\n\r\n[COMMUNICATION]\r\nCOMPortNo=2\r\nNote=keep "
        "me\r\n"
        "AutoConnect=1\r\n\r\n[Tail]\r\nx=1");
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_TRUE(boxes.boxes.empty());
}

#ifndef _WIN32
// The folder is made unwritable even for root, with Linux's capabilities.
TEST_F(SettingsWindowTest, aFailedWriteShowsOneBoxAndKeepsTheWindowShown)
{
    ProgramWindows windows(settingsFile);
    showSettings();
    QFile::setPermissions(directory.path(), QFile::ReadOwner | QFile::ExeOwner);
    {
        ObeyFilePermissions obey;
        QTest::mouseClick(Form2->Button3, Qt::LeftButton);
    }
    QFile::setPermissions(directory.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, ModalBox::Kind::ErrorBox);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Unable to write to %1.").arg(settingsFile));
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_FALSE(QFile::exists(settingsFile));
}
#endif

TEST_F(SettingsWindowTest, closingByTheCloseBoxSavesNothingAndKeepsThePick)
{
    store(settingsFile, "[Communication]\r\nCOMPortNo=0\r\n");
    ProgramWindows windows(settingsFile);
    showSettings();
    Form2->ComComboBox1->setCurrentIndex(1);
    QTest::mouseClick(Form2->CheckBox1, Qt::LeftButton);
    Form2->close();
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(stored(settingsFile), "[Communication]\r\nCOMPortNo=0\r\n");
    showSettings();
    EXPECT_EQ(picked(*Form2->ComComboBox1), QStringLiteral("COM10"));
    EXPECT_TRUE(Form2->CheckBox1->isChecked());
}

// A station opens the window many times a shift. While shown it holds what the system keeps for
// a shown window (under Windows the drop target that Qt registers for it, a handle), and hiding
// it, by OK or by the close box, gives that back.
TEST_F(SettingsWindowTest, hidingTheWindowGivesBackWhatShowingItTook)
{
    ProgramWindows windows(settingsFile);
    // The first showing builds what the window keeps until the program ends.
    showSettings();
    Form2->close();
    const long hidden = openDescriptors();
    showSettings();
    const long shown = openDescriptors();
    for (int round = 0; round < 30; ++round) {
        if (round % 2 == 0)
            QTest::mouseClick(Form2->Button3, Qt::LeftButton);
        else
            Form2->close();
        ASSERT_FALSE(Form2->isVisible());
        showSettings();
    }
    EXPECT_EQ(openDescriptors(), shown);
    Form2->close();
    EXPECT_EQ(openDescriptors(), hidden);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(SettingsWindowTest, tabVisitsTheControlsInOrderAndEnterOrEscPressNothing)
{
    ProgramWindows windows(settingsFile);
    showSettings();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));
    Form2->Button2->setFocus();
    const QWidget* expected[] = {Form2->Button1, Form2->CheckBox1, Form2->ComComboBox1,
                                 Form2->Button3, Form2->Edit1,     Form2->Edit2,
                                 Form2->Button2};
    for (const QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    for (QWidget* focused :
         {static_cast<QWidget*>(Form2->Button3), static_cast<QWidget*>(Form2->CheckBox1),
          static_cast<QWidget*>(Form2->Button2)}) {
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_Return);
        QTest::keyClick(focused, Qt::Key_Enter);
        QTest::keyClick(focused, Qt::Key_Escape);
    }
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_FALSE(Form2->CheckBox1->isChecked());
    EXPECT_FALSE(QFile::exists(settingsFile));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(SettingsWindowTest, hasAFixedBorderWithOnlyTheSystemMenuAndCloseBox)
{
    ProgramWindows windows(settingsFile);
    const Qt::WindowFlags flags = Form2->windowFlags();
    EXPECT_EQ(Form2->windowTitle(), QStringLiteral("SETTING"));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(Form2->minimumSize(), QSize(521, 178));
    EXPECT_EQ(Form2->maximumSize(), QSize(521, 178));
    EXPECT_EQ(Form2->pos(), QPoint(112, 168));
    EXPECT_EQ(Form2->size(), QSize(521, 178));
    EXPECT_EQ(QFontInfo(Form2->font()).pixelSize(), 11);
    EXPECT_EQ(QFontInfo(Form2->Edit1->font()).pixelSize(), 16);
}

TEST_F(SettingsWindowTest, showsEveryLabelWholeWithoutOverlappingItsNeighbours)
{
    ProgramWindows windows(settingsFile);
    for (QWidget* control :
         std::initializer_list<QWidget*>{Form2->Label1, Form2->Label2, Form2->CheckBox1}) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_GE(control->width(), control->sizeHint().width());
        EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()));
        for (const QWidget* sibling :
             control->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_TRUE(sibling == control || !sibling->geometry().intersects(control->geometry()))
                << sibling->objectName().toStdString();
        }
    }
}

} // namespace
