#include "app/Startup.h"

#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "platform/Accessibility.h"

#include <QApplication>

void sendWindowContentsOverTheDisplayConnection()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

int runMonitor()
{
    QApplication::setApplicationName(QStringLiteral("REELTALLY"));
    QApplication::setApplicationVersion(QStringLiteral(REELTALLY_VERSION));
    installAccessibleControls();

    // The first window created is the main window; the settings window's creation reads the
    // settings file that the main window's creation opened, and may connect at once.
    TForm1 mainWindow;
    QApplication::setWindowIcon(mainWindow.windowIcon());
    TForm2 settingsWindow;

    mainWindow.show();
    return QApplication::exec();
}
