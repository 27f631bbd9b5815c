// The floor for the monitor's start-up and memory: an empty Qt window, built as the monitor is.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(640, 400);
    window.show();
    return QApplication::exec();
}
