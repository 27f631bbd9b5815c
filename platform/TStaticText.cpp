#include "platform/TStaticText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <utility>

namespace {

// Four times the system's border width of one pixel.
constexpr int autoSizeMargin = 4;

// Room around a glyph's outline for its smoothed edge pixels.
constexpr int pictureMargin = 2;

} // namespace

TStaticText::TStaticText(QWidget* parent)
    : QWidget(parent)
{
}

void TStaticText::setText(const QString& text)
{
    if (text == text_)
        return;
    const QString before = std::exchange(text_, text);
    const QRect placeBefore = geometry();
    fitToText();
    // A control that moves or changes size is repainted whole anyway.
    if (geometry() == placeBefore)
        update(changedCharacters(before));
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
    const QFontMetrics metrics(font());
    QPainter painter(this);
    for (qsizetype index = 0; index < text_.size(); ++index) {
        const QRect area = characterArea(metrics, text_, index);
        if (event->region().intersects(area))
            painter.drawPixmap(area.topLeft(), characterPicture(metrics, text_[index]));
    }
}

void TStaticText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        pictures_.clear();
        fitToText();
    }
}

void TStaticText::fitToText()
{
    QRect area = geometry();
    if (autoSize_) {
        const QFontMetrics metrics(font());
        area.setSize(QSize(metrics.horizontalAdvance(text_), metrics.height()) +
                     QSize(autoSizeMargin, autoSizeMargin));
    }
    if (alignRight_ && parentWidget()) {
        const QRect inner = parentWidget()->contentsRect();
        area.setHeight(inner.height());
        area.moveTopRight(inner.topRight());
    }
    setGeometry(area);
}

QPoint TStaticText::baselineStart(const QFontMetrics& metrics, const QString& text) const
{
    const int free = width() - metrics.horizontalAdvance(text);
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

// Where the character at index of text is drawn: its outline's bounds with room for the
// smoothed edge, at its place in the laid-out text.
QRect TStaticText::characterArea(const QFontMetrics& metrics, const QString& text,
                                 qsizetype index) const
{
    const QPoint place =
        baselineStart(metrics, text) + QPoint(metrics.horizontalAdvance(text, int(index)), 0);
    return metrics.boundingRect(text[index])
        .adjusted(-pictureMargin, -pictureMargin, pictureMargin, pictureMargin)
        .translated(place);
}

// The area of every character that is new or has a new place, and of every one it replaces.
QRegion TStaticText::changedCharacters(const QString& before) const
{
    const QFontMetrics metrics(font());
    QRegion changed;
    for (qsizetype index = 0; index < std::max(before.size(), text_.size()); ++index) {
        const bool inBefore = index < before.size();
        const bool inNow = index < text_.size();
        const QRect was = inBefore ? characterArea(metrics, before, index) : QRect();
        const QRect is = inNow ? characterArea(metrics, text_, index) : QRect();
        if (inBefore && inNow && before[index] == text_[index] && was == is)
            continue;
        changed += was;
        changed += is;
    }
    return changed;
}

const QPixmap& TStaticText::characterPicture(const QFontMetrics& metrics, QChar character)
{
    const QColor colour = palette().color(QPalette::WindowText);
    const quint64 key = quint64(colour.rgba()) << 16 | character.unicode();
    auto found = pictures_.find(key);
    if (found != pictures_.end())
        return *found;

    const QRect area = metrics.boundingRect(character).adjusted(-pictureMargin, -pictureMargin,
                                                                pictureMargin, pictureMargin);
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(area.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setFont(font());
    painter.setPen(colour);
    painter.drawText(-area.topLeft(), QString(character));
    painter.end();
    return *pictures_.insert(key, picture);
}
