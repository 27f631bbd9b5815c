#include "platform/TStaticText.h"

#include "platform/Ticks.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

namespace {

// Four times the system's border width of one pixel.
constexpr int autoSizeMargin = 4;

} // namespace

TStaticText::TStaticText(QWidget* parent)
    : QWidget(parent)
{
    renderer_.setFont(font());
}

void TStaticText::setText(const QString& text)
{
    if (text == renderer_.text())
        return;
    const QString before = renderer_.text();
    renderer_.setText(text);
    const QRect placeBefore = geometry();
    fitToText();
    if (geometry() != placeBefore)
        takeTextAsShown();
    else if (pace_.paintDue(GetTickCount(), refreshRate()))
        showText();
    else if (!leftOver_.isActive())
        waitForTheRefreshAfterNext();
    announcer_.changed(before, text);
}

void TStaticText::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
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

void TStaticText::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    renderer_.paint(painter, event->region(), baselineStart(renderer_.layout().width), style());
}

void TStaticText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        renderer_.setFont(font());
        fitToText();
        takeTextAsShown();
    }
}

void TStaticText::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == leftOver_.timerId())
        showText();
    else
        QWidget::timerEvent(event);
}

// A screen that reports no rate is taken for 60 Hz.
qreal TStaticText::refreshRate() const
{
    const qreal rate = screen()->refreshRate();
    return rate > 0 ? rate : 60;
}

// A timer for every text that waits would wake the program as often as the texts come, which
// costs more than the paints it saves: this one runs out only when no new text follows.
void TStaticText::waitForTheRefreshAfterNext()
{
    leftOver_.start(pace_.untilTheRefreshAfterNext(GetTickCount(), refreshRate()), Qt::PreciseTimer,
                    this);
}

// The pixels in which the text differs from what the screen shows go to the screen at once, in
// the handler that brought the text: a posted repaint would take another turn of the event loop,
// with a wake-up of its own.
void TStaticText::showText()
{
    const QRegion changed = renderer_.showChanges(baselineStart(renderer_.shownLayout().width),
                                                  baselineStart(renderer_.layout().width), style());
    leftOver_.stop();
    pace_.painted(GetTickCount(), refreshRate());
    repaint(changed);
}

// For a control that is repainted whole.
void TStaticText::takeTextAsShown()
{
    renderer_.takeTextAsShown();
    leftOver_.stop();
}

void TStaticText::fitToText()
{
    QRect area = geometry();
    if (autoSize_)
        area.setSize(QSize(renderer_.layout().width, QFontMetrics(font()).height()) +
                     QSize(autoSizeMargin, autoSizeMargin));
    if (alignRight_ && parentWidget()) {
        const QRect inner = parentWidget()->contentsRect();
        area.setHeight(inner.height());
        area.moveTopRight(inner.topRight());
    }
    setGeometry(area);
}

QPoint TStaticText::baselineStart(int textWidth) const
{
    const QFontMetrics metrics(font());
    const int free = width() - textWidth;
    int x = 0;
    if (alignment_ & Qt::AlignRight)
        x = free;
    else if (alignment_ & Qt::AlignHCenter)
        x = free / 2;
    int y = metrics.ascent();
    if (alignment_ & Qt::AlignBottom)
        y = height() - metrics.descent();
    else if (alignment_ & Qt::AlignVCenter)
        y = (height() - metrics.height()) / 2 + metrics.ascent();
    return {x, y};
}

// The background is plain where the control fills it with one opaque colour.
TextRenderer::Style TStaticText::style() const
{
    const QBrush& brush = palette().brush(backgroundRole());
    const bool plain =
        autoFillBackground() && brush.style() == Qt::SolidPattern && brush.isOpaque();
    return {palette().color(QPalette::WindowText), plain ? brush.color() : QColor(Qt::transparent),
            devicePixelRatioF()};
}
