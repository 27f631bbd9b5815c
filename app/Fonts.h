#pragma once

#include <QFont>

// The windows are designed with Windows fonts. Where one is not installed, a metric-compatible or
// look-alike font stands in at the same pixel size: Cambria by Caladea, Courier New by
// Liberation Mono, Tahoma and MS Sans Serif by DejaVu Sans. The fonts in the folder "fonts" beside
// the program, where there is one, count as installed. Installed once for the application, before
// the first window is built.
void installFontFallbacks();

// The displays' font: "Digital-7 Mono" as designed when it is installed; otherwise DSEG7 Classic
// in the designed style and size, condensed so that a five-digit count fits its panel.
QFont displayFont(const QFont& designed);
