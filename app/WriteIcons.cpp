#include "app/Pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

// Writes the program's logo at the icon theme's usual sizes, as DIR/SIZE/reeltally.png.
int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: reeltally-icons DIR\n");
        return 2;
    }
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString folder =
            QDir(QString::fromLocal8Bit(argv[1])).filePath(QString::number(size));
        const QString file = QDir(folder).filePath(QStringLiteral("reeltally.png"));
        if (!QDir().mkpath(folder) || !Pictures::logo(size).save(file)) {
            std::fprintf(stderr, "reeltally-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
