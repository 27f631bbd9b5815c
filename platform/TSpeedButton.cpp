#include "platform/TSpeedButton.h"

#include <QBitmap>
#include <QIcon>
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
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap shown = QIcon(glyph_).pixmap(glyph_.size(), mode);
    const QPoint topLeft((width() - shown.width()) / 2, (height() - shown.height()) / 2);
    painter.drawPixmap(topLeft, shown);
}
