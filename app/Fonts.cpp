#include "app/Fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QString>
#include <utility>

namespace {

const QString designedDisplayFamily = QStringLiteral("Digital-7 Mono");
const QString fallbackDisplayFamily = QStringLiteral("DSEG7 Classic");

// DSEG7's digits are 109 pixels wide at the displays' 133 pixels, against Digital-7 Mono's 63.
// At 60 % five of them (327 pixels) and the text's 4-pixel margin fit the count panel's inner
// 335; a sixth does not. DSEG7's full stop takes no width of its own, so "8.8" is two digits wide
// with the point between them.
constexpr int fallbackDisplayStretch = 60;

bool designedDisplayFontInstalled()
{
    static const bool installed = QFontDatabase::hasFamily(designedDisplayFamily);
    return installed;
}

// A package for a system that lacks the fallback fonts (Windows) brings them in a folder beside
// the program.
void loadBundledFonts()
{
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    for (const QString& name : folder.entryList({QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(folder.filePath(name));
}

} // namespace

void installFontFallbacks()
{
    // Every main window asks, and a process may build more than one (the tests do). Each font
    // added again would be one more application font, for which Qt clears its font caches and
    // builds its font database anew.
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    loadBundledFonts();
    // Also for the displays' texts as the form first sets them, before their font is condensed:
    // measured in no font at all, they would load a fallback that is never shown.
    if (!designedDisplayFontInstalled())
        QFont::insertSubstitution(designedDisplayFamily, fallbackDisplayFamily);
    QFont::insertSubstitution(QStringLiteral("Cambria"), QStringLiteral("Caladea"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
}

QFont displayFont(const QFont& designed)
{
    if (designedDisplayFontInstalled())
        return designed;
    QFont fallback = designed;
    fallback.setFamily(fallbackDisplayFamily);
    fallback.setStretch(fallbackDisplayStretch);
#ifdef Q_OS_WIN
    // Qt 6.4 on Windows draws a font of the default hinting with another font engine once the
    // display is scaled, and that one leaves the stretch out: at 125, 150 and 200 % the condensed
    // digits came out at their full width, ran into each other and out of their panels (seen
    // under Wine). With full hinting Qt keeps to the engine of 100 %, which condenses them.
    fallback.setHintingPreference(QFont::PreferFullHinting);
#endif
    return fallback;
}
