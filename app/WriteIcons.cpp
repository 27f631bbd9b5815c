#include "app/Pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

// Writes the program's logo at the given sizes, as DIR/SIZE/reeltally.png: the icon theme's
// pictures of the Linux package and the pictures of the Windows program's icon.
int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: reeltally-icons DIR SIZE...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        bool isNumber = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
        if (!isNumber || size < 1) {
            std::fprintf(stderr, "reeltally-icons: not a size: %s\n", argv[i]);
            return 2;
        }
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
