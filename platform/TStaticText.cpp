#include "platform/TStaticText.h"

#include <QEvent>
#include <QFontMetrics>

namespace {

// Four times the system's border width of one pixel.
constexpr int autoSizeMargin = 4;

} // namespace

TStaticText::TStaticText(QWidget* parent)
    : QLabel(parent)
{
}

QColor TStaticText::fontColor() const
{
    return palette().color(QPalette::Active, QPalette::WindowText);
}

void TStaticText::setFontColor(const QColor& color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
}

void TStaticText::setAutoSize(bool on)
{
    autoSize_ = on;
    fitToText();
}

void TStaticText::setAlignRight(bool on)
{
    alignRight_ = on;
    fitToText();
}

void TStaticText::setText(const QString& text)
{
    QLabel::setText(text);
    fitToText();
}

void TStaticText::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitToText();
}

void TStaticText::fitToText()
{
    QRect area = geometry();
    if (autoSize_) {
        const QFontMetrics metrics(font());
        area.setSize(QSize(metrics.horizontalAdvance(text()), metrics.height()) +
                     QSize(autoSizeMargin, autoSizeMargin));
    }
    if (alignRight_ && parentWidget()) {
        const QRect inner = parentWidget()->contentsRect();
        area.setHeight(inner.height());
        area.moveTopRight(inner.topRight());
    }
    setGeometry(area);
}
