#include "platform/TPanel.h"

#include <QChildEvent>
#include <QPainter>

namespace {

constexpr int bevelWidth = 1;

} // namespace

TPanel::TPanel(QWidget* parent)
    : QWidget(parent)
{
    setContentsMargins(bevelWidth, bevelWidth, bevelWidth, bevelWidth);
}

// The bevel is filled as rectangles in the panel's own coordinates. At a fractional scale their
// edges round to device pixels exactly as the edges of the controls inside do, so bevel and
// controls meet without a gap or an overlap; a frame drawn as lines rounds differently.
void TPanel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const int w = width();
    const int h = height();
    painter.fillRect(QRect(0, 0, w - bevelWidth, bevelWidth), light);
    painter.fillRect(QRect(0, bevelWidth, bevelWidth, h - 2 * bevelWidth), light);
    painter.fillRect(QRect(w - bevelWidth, 0, bevelWidth, h), dark);
    painter.fillRect(QRect(0, h - bevelWidth, w - bevelWidth, bevelWidth), dark);
}

void TPanel::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    if (!event->child()->isWidgetType())
        return;
    if (event->added())
        event->child()->installEventFilter(this);
    else if (event->removed())
        event->child()->removeEventFilter(this);
}

bool TPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        clipToInside(*static_cast<QWidget*>(watched));
    return QWidget::eventFilter(watched, event);
}

void TPanel::clipToInside(QWidget& control) const
{
    const QRect inside = contentsRect().translated(-control.pos());
    if (inside.contains(control.rect()))
        control.clearMask();
    else
        control.setMask(QRegion(inside.intersected(control.rect())));
}
