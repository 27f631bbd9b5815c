#include "platform/Accessibility.h"

#include <QApplication>
#include <gtest/gtest.h>

// The platform the operators' system gives: Windows' own, where the program runs; on Linux the
// offscreen one, so the suites need no display. "-platform NAME" on the command line picks another
// (Wine passes no QT_ variable to a Windows program).
int main(int argc, char* argv[])
{
#ifdef _WIN32
    const char* ownPlatform = "windows";
#else
    const char* ownPlatform = "offscreen";
#endif
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", ownPlatform);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("REELTALLY"));
    installAccessibleControls();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
