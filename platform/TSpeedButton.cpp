#include "platform/TSpeedButton.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QStyleOptionButton>
#include <QStylePainter>

TSpeedButton::TSpeedButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRepeat(false);
}

void TSpeedButton::setGlyph(const QPixmap& glyph)
{
    glyph_ = glyph;
    if (!glyph_.isNull()) {
        const QImage image = glyph_.toImage();
        const QColor transparent = image.pixelColor(0, image.height() - 1);
        glyph_.setMask(glyph_.createMaskFromColor(transparent, Qt::MaskInColor));
    }
    disabledGlyph_ = QPixmap();
    update();
}

void TSpeedButton::paintEvent(QPaintEvent* /*event*/)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    if (glyph_.isNull())
        return;
    const QPixmap& shown = isEnabled() ? glyph_ : disabledGlyph();
    const QPoint topLeft((width() - shown.width()) / 2, (height() - shown.height()) / 2);
    painter.drawPixmap(topLeft, shown);
}

// Greyed as Qt greys a disabled icon: by the style, with the application's palette. Made here
// and kept, not through an icon at each paint: an icon keeps what it makes in Qt's pixmap cache
// under the glyph's own key, and every main window built anew in the process left its keys there.
const QPixmap& TSpeedButton::disabledGlyph()
{
    const QPalette palette = QGuiApplication::palette();
    if (disabledGlyph_.isNull() || disabledGlyphPalette_ != palette.cacheKey()) {
        QStyleOption option;
        option.palette = palette;
        disabledGlyph_ = style()->generatedIconPixmap(QIcon::Disabled, glyph_, &option);
        disabledGlyphPalette_ = palette.cacheKey();
    }
    return disabledGlyph_;
}
