#include "app/Startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    sendWindowContentsOverTheDisplayConnection();
    QApplication application(argc, argv);
    return runMonitor();
}
