#include "app/Unit1.h"
#include "connection/Unit2.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("REELTALLY"));
    QApplication::setApplicationVersion(QStringLiteral(REELTALLY_VERSION));

    TForm1 mainWindow;
    Form1 = &mainWindow;
    TForm2 settingsWindow;
    Form2 = &settingsWindow;

    mainWindow.show();
    return QApplication::exec();
}
