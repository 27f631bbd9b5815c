#include "platform/TStaticText.h"

#include "platform/Ticks.h"

#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QTimerEvent>
#include <algorithm>
#include <utility>
#include <vector>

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
    layout_ = layOut(text_);
    const QRect placeBefore = geometry();
    fitToText();
    if (geometry() != placeBefore)
        takeTextAsShown();
    else if (pace_.paintDue(GetTickCount(), refreshRate()))
        showText();
    else if (!leftOver_.isActive())
        waitForTheRefreshAfterNext();
    announcer_.changed(before, text_);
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
    // Painted with a text that the screen may not show around it yet.
    if (text_ != shownText_)
        paintedSince_ |= event->region();
    const QPoint start = baselineStart(layout_.width);
    const QColor background = pictureBackground();
    QPainter painter(this);
    for (qsizetype index = 0; index < text_.size(); ++index) {
        const QRect area = layout_.characterAreas[index].translated(start);
        // Clipped to a plain rectangle, the picture is copied in one piece; through a clip of
        // several rectangles Qt hands the blending of a tall picture to worker threads, and
        // waking them costs more than the copies.
        for (const QRect& part : event->region().intersected(area)) {
            painter.setClipRect(part);
            painter.drawPixmap(area.topLeft(), characterPicture(text_[index], background));
        }
    }
}

void TStaticText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        pictures_.clear();
        replacements_.clear();
        advances_.clear();
        layout_ = layOut(text_);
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
    const QRegion changed = changedCharacters(shownText_, shownLayout_) | paintedSince_;
    takeTextAsShown();
    pace_.painted(GetTickCount(), refreshRate());
    repaint(changed);
}

// For a control that is repainted whole, or has just painted its changes.
void TStaticText::takeTextAsShown()
{
    shownText_ = text_;
    shownLayout_ = layout_;
    paintedSince_ = QRegion();
    leftOver_.stop();
}

// Each character's place is the sum of the advances before it, each as shaping the character
// together with the next one gives it, so that kerning keeps its effect. Shaping pairs instead
// of the whole text lets a new count reuse what the counts before it shaped.
TStaticText::Layout TStaticText::layOut(const QString& text)
{
    const QFontMetrics metrics(font());
    Layout layout;
    layout.characterAreas.reserve(text.size());
    qreal x = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        layout.characterAreas << pictureArea(metrics, text[index]).translated(qRound(x), 0);
        x += advance(text[index], index + 1 < text.size() ? text[index + 1] : QChar());
    }
    layout.width = qRound(x);
    for (qsizetype index = 0; index < text.size() && !layout.overlapping; ++index)
        for (qsizetype other = 0; other < index; ++other)
            layout.overlapping |=
                layout.characterAreas[index].intersects(layout.characterAreas[other]);
    return layout;
}

// How far a character moves the next one on; without a next character, its own advance.
qreal TStaticText::advance(QChar character, QChar next)
{
    const quint32 key = quint32(character.unicode()) << 16 | next.unicode();
    auto found = advances_.find(key);
    if (found != advances_.end())
        return *found;
    const QString pair = next.isNull() ? QString(character) : QString(character) + next;
    QTextLayout shaped(pair, font());
    shaped.beginLayout();
    const QTextLine line = shaped.createLine();
    shaped.endLayout();
    const qreal width = !line.isValid() ? 0
                        : next.isNull() ? line.horizontalAdvance()
                                        : line.cursorToX(1);
    return *advances_.insert(key, width);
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

// Around every pixel that a new character or a character's new place changes, and around every
// character that is added or taken away. At +37 a count, most of a seven-segment digit's segments
// stay as they were: only the ones that change are painted and sent to the display server, each
// in a rectangle of its own. One rectangle around them all held more than twice the pixels.
QRegion TStaticText::changedCharacters(const QString& before, const Layout& layoutBefore)
{
    const QPoint startBefore = baselineStart(layoutBefore.width);
    const QPoint start = baselineStart(layout_.width);
    // Pictures drawn on another background differ everywhere.
    const bool samePictures = layoutBefore.overlapping == layout_.overlapping;
    QRegion changed;
    for (qsizetype index = 0; index < std::max(before.size(), text_.size()); ++index) {
        const QRect was = index < before.size()
                              ? layoutBefore.characterAreas[index].translated(startBefore)
                              : QRect();
        const QRect is =
            index < text_.size() ? layout_.characterAreas[index].translated(start) : QRect();
        if (was.isNull() || is.isNull() || !samePictures)
            changed |= QRegion(was | is);
        else if (before[index] != text_[index] || was != is)
            changed |= differingPixels(before[index], was, text_[index], is);
    }
    return changed;
}

// Rectangles around the groups of touching pixels in which the new character differs from the old
// one; outside them both show the same. Both are drawn as the control draws them, on the
// background their pictures carry.
QRegion TStaticText::differingPixels(QChar before, const QRect& was, QChar after, const QRect& is)
{
    const QColor background = pictureBackground();
    const ReplacementKey key{
        {palette().color(QPalette::WindowText).rgba(), background.rgba(), before.unicode()},
        after.unicode(),
        is.topLeft() - was.topLeft()};
    auto found = replacements_.find(key);
    if (found != replacements_.end())
        return found->translated(was.topLeft());

    const QRect canvas = was | is;
    const qreal ratio = devicePixelRatioF();
    const auto drawn = [&](QChar character, const QRect& area) {
        QImage image(canvas.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(background);
        QPainter painter(&image);
        painter.drawPixmap(area.topLeft() - canvas.topLeft(),
                           characterPicture(character, background));
        return image;
    };
    QRegion area;
    for (const QRect& group : differingGroups(drawn(before, was), drawn(after, is))) {
        const QRectF inPoints(QPointF(group.topLeft()) / ratio, QSizeF(group.size()) / ratio);
        area |= inPoints.toAlignedRect().translated(canvas.topLeft() - was.topLeft());
    }
    return replacements_.insert(key, area)->translated(was.topLeft());
}

// The bounding rectangles of the groups of touching pixels (side by side or corner to corner) in
// which two images of one size differ: for a seven-segment digit, one for each segment that goes
// on or off.
QList<QRect> TStaticText::differingGroups(const QImage& one, const QImage& other)
{
    const int width = one.width();
    const int height = one.height();
    const auto differs = [&](int x, int y) {
        return reinterpret_cast<const QRgb*>(one.constScanLine(y))[x] !=
               reinterpret_cast<const QRgb*>(other.constScanLine(y))[x];
    };
    std::vector<bool> taken(std::size_t(width) * std::size_t(height));
    const auto take = [&](int x, int y) {
        const std::size_t index = std::size_t(y) * std::size_t(width) + std::size_t(x);
        if (taken[index] || !differs(x, y))
            return false;
        taken[index] = true;
        return true;
    };
    QList<QRect> groups;
    std::vector<QPoint> pending;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!take(x, y))
                continue;
            QRect group(x, y, 1, 1);
            pending.push_back({x, y});
            while (!pending.empty()) {
                const QPoint pixel = pending.back();
                pending.pop_back();
                group |= QRect(pixel, QSize(1, 1));
                for (int ny = std::max(0, pixel.y() - 1); ny <= std::min(height - 1, pixel.y() + 1);
                     ++ny)
                    for (int nx = std::max(0, pixel.x() - 1);
                         nx <= std::min(width - 1, pixel.x() + 1); ++nx)
                        if (take(nx, ny))
                            pending.push_back({nx, ny});
            }
            groups << group;
        }
    return groups;
}

// On a plain background that the characters share with no neighbour, each picture carries
// its background and is copied, not blended.
QColor TStaticText::pictureBackground() const
{
    return layout_.overlapping ? QColor(Qt::transparent) : plainBackground();
}

// The colour that the control fills its background with, where that is one opaque colour;
// otherwise transparent.
QColor TStaticText::plainBackground() const
{
    const QBrush& brush = palette().brush(backgroundRole());
    const bool plain =
        autoFillBackground() && brush.style() == Qt::SolidPattern && brush.isOpaque();
    return plain ? brush.color() : QColor(Qt::transparent);
}

const QPixmap& TStaticText::characterPicture(QChar character, const QColor& background)
{
    const QColor colour = palette().color(QPalette::WindowText);
    const PictureKey key{colour.rgba(), background.rgba(), character.unicode()};
    auto found = pictures_.find(key);
    if (found != pictures_.end())
        return *found;

    const QRect area = pictureArea(QFontMetrics(font()), character);
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(area.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(background);
    QPainter painter(&picture);
    painter.setFont(font());
    painter.setPen(colour);
    painter.drawText(-area.topLeft(), QString(character));
    painter.end();
    return *pictures_.insert(key, picture);
}
