#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "support/ProgramWindows.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

constexpr int programStillRunning = 1;

TEST(MainWindowClosing, isRefusedWhileTheSettingsWindowIsShownAndThenEndsTheProgram)
{
    ProgramWindows windows;
    Form1->show();
    bool refused = false;
    QTimer::singleShot(0, Form1, [&refused] {
        Form1->Button2->click(); // SETTING
        refused = !Form1->close();
        Form2->close();
        Form1->close();
    });
    QTimer::singleShot(3000, Form1, [] { QCoreApplication::exit(programStillRunning); });

    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(Form1->isVisible());
}

} // namespace
