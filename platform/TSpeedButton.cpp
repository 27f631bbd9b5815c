#include "platform/TSpeedButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

TSpeedButton::TSpeedButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void TSpeedButton::setGlyph(const QPixmap& glyph)
{
    glyph_ = glyph;
    update();
}

void TSpeedButton::paintEvent(QPaintEvent*)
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
