#include "app/Fonts.h"
#include "support/ProgramWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The program's windows are built again in one process by every test, and by the random
// campaign's restarts. Each font added again would be one more application font, and Qt would
// clear its font caches and build its font database anew for each.
TEST(BundledFonts, areLoadedOnceWhateverNumberOfMainWindowsIsBuilt)
{
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    if (folder.entryList({QStringLiteral("*.ttf")}, QDir::Files).isEmpty())
        GTEST_SKIP() << "no fonts beside this build's programs: only the Windows build brings them";

    {
        ProgramWindows first;
    }
    QSignalSpy databaseChanges(qGuiApp, &QGuiApplication::fontDatabaseChanged);
    for (int window = 0; window < 2; ++window)
        ProgramWindows again;
    installFontFallbacks();
    EXPECT_EQ(databaseChanges.count(), 0);
}

} // namespace
