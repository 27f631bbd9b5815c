#include "platform/TStaticText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <utility>

namespace {

// Four times the system's border width of one pixel.
constexpr int autoSizeMargin = 4;

// Room around a glyph's outline for its smoothed edge pixels.
constexpr int pictureMargin = 2;

QRect pictureArea(const QFontMetrics& metrics, QChar character)
{
    return metrics.boundingRect(character).adjusted(-pictureMargin, -pictureMargin, pictureMargin,
                                                    pictureMargin);
}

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
    const Layout layoutBefore = std::exchange(layout_, layOut(text_));
    const QRect placeBefore = geometry();
    fitToText();
    // A control that moves or changes size is repainted whole anyway.
    if (geometry() == placeBefore)
        update(changedCharacters(before, layoutBefore));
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
    const QPoint start = baselineStart(layout_.width);
    QPainter painter(this);
    for (qsizetype index = 0; index < text_.size(); ++index) {
        const QRect area = layout_.characterAreas[index].translated(start);
        const QRegion visible = event->region().intersected(area);
        if (visible.isEmpty())
            continue;
        // Clipped to a plain rectangle, the picture is copied in one piece; through a clip of
        // several rectangles Qt hands the blending of a tall picture to worker threads, and
        // waking them costs more than the copy.
        painter.setClipRegion(visible);
        painter.drawPixmap(area.topLeft(), characterPicture(text_[index]));
    }
}

void TStaticText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        pictures_.clear();
        layout_ = layOut(text_);
        fitToText();
    }
}

// Each character at its place in the text as a whole, so that kerning keeps its effect; the text
// is shaped once for all of them.
TStaticText::Layout TStaticText::layOut(const QString& text) const
{
    const QFontMetrics metrics(font());
    QTextLayout shaped(text, font());
    shaped.beginLayout();
    const QTextLine line = shaped.createLine();
    shaped.endLayout();

    Layout layout{line.isValid() ? qRound(line.horizontalAdvance()) : 0, {}};
    layout.characterAreas.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const int x = qRound(line.cursorToX(int(index)));
        layout.characterAreas << pictureArea(metrics, text[index]).translated(x, 0);
    }
    return layout;
}

void TStaticText::fitToText()
{
    QRect area = geometry();
    if (autoSize_)
        area.setSize(QSize(layout_.width, QFontMetrics(font()).height()) +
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

// The area of every character that is new or has a new place, and of every one it replaces.
QRegion TStaticText::changedCharacters(const QString& before, const Layout& layoutBefore) const
{
    const QPoint startBefore = baselineStart(layoutBefore.width);
    const QPoint start = baselineStart(layout_.width);
    QRegion changed;
    for (qsizetype index = 0; index < std::max(before.size(), text_.size()); ++index) {
        const QRect was = index < before.size()
                              ? layoutBefore.characterAreas[index].translated(startBefore)
                              : QRect();
        const QRect is =
            index < text_.size() ? layout_.characterAreas[index].translated(start) : QRect();
        const bool same = index < before.size() && index < text_.size() &&
                          before[index] == text_[index] && was == is;
        if (same)
            continue;
        changed += was;
        changed += is;
    }
    return changed;
}

const QPixmap& TStaticText::characterPicture(QChar character)
{
    const QColor colour = palette().color(QPalette::WindowText);
    const quint64 key = quint64(colour.rgba()) << 16 | character.unicode();
    auto found = pictures_.find(key);
    if (found != pictures_.end())
        return *found;

    const QRect area = pictureArea(QFontMetrics(font()), character);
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
