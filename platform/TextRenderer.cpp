#include "platform/TextRenderer.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <vector>

namespace {

// Room around a glyph's outline for its smoothed edge pixels.
constexpr int pictureMargin = 2;

QRect pictureArea(const QFontMetrics& metrics, QChar character)
{
    return metrics.boundingRect(character).adjusted(-pictureMargin, -pictureMargin, pictureMargin,
                                                    pictureMargin);
}

} // namespace

void TextRenderer::setFont(const QFont& font)
{
    font_ = font;
    pictures_.clear();
    replacements_.clear();
    advances_.clear();
    layout_ = layOut(text_);
}

void TextRenderer::setText(const QString& text)
{
    text_ = text;
    layout_ = layOut(text_);
}

void TextRenderer::paint(QPainter& painter, const QRegion& region, QPoint start, const Style& style)
{
    // Painted with a text that the screen may not show around it yet.
    if (text_ != shownText_)
        paintedSince_ |= region;
    const QColor background = pictureBackground(style);
    for (qsizetype index = 0; index < text_.size(); ++index) {
        const QRect area = layout_.characterAreas[index].translated(start);
        // Clipped to a plain rectangle, the picture is copied in one piece; through a clip of
        // several rectangles Qt hands the blending of a tall picture to worker threads, and
        // waking them costs more than the copies.
        for (const QRect& part : region.intersected(area)) {
            painter.setClipRect(part);
            painter.drawPixmap(area.topLeft(), characterPicture(text_[index], background, style));
        }
    }
}

QRegion TextRenderer::showChanges(QPoint shownStart, QPoint start, const Style& style)
{
    const QRegion changed = changedCharacters(shownStart, start, style) | paintedSince_;
    takeTextAsShown();
    return changed;
}

void TextRenderer::takeTextAsShown()
{
    shownText_ = text_;
    shownLayout_ = layout_;
    paintedSince_ = QRegion();
}

// Each character's place is the sum of the advances before it, each as shaping the character
// together with the next one gives it, so that kerning keeps its effect. Shaping pairs instead
// of the whole text lets a new count reuse what the counts before it shaped.
TextRenderer::Layout TextRenderer::layOut(const QString& text)
{
    const QFontMetrics metrics(font_);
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
qreal TextRenderer::advance(QChar character, QChar next)
{
    const quint32 key = quint32(character.unicode()) << 16 | next.unicode();
    auto found = advances_.find(key);
    if (found != advances_.end())
        return *found;
    const QString pair = next.isNull() ? QString(character) : QString(character) + next;
    QTextLayout shaped(pair, font_);
    shaped.beginLayout();
    const QTextLine line = shaped.createLine();
    shaped.endLayout();
    const qreal width = !line.isValid() ? 0
                        : next.isNull() ? line.horizontalAdvance()
                                        : line.cursorToX(1);
    return *advances_.insert(key, width);
}

// Around every pixel that a new character or a character's new place changes, and around every
// character that is added or taken away. At +37 a count, most of a seven-segment digit's segments
// stay as they were: only the ones that change are painted and sent to the display server, each
// in a rectangle of its own. One rectangle around them all held more than twice the pixels.
QRegion TextRenderer::changedCharacters(QPoint shownStart, QPoint start, const Style& style)
{
    // Pictures drawn on another background differ everywhere.
    const bool samePictures = shownLayout_.overlapping == layout_.overlapping;
    QRegion changed;
    for (qsizetype index = 0; index < std::max(shownText_.size(), text_.size()); ++index) {
        const QRect was = index < shownText_.size()
                              ? shownLayout_.characterAreas[index].translated(shownStart)
                              : QRect();
        const QRect is =
            index < text_.size() ? layout_.characterAreas[index].translated(start) : QRect();
        if (was.isNull() || is.isNull() || !samePictures)
            changed |= QRegion(was | is);
        else if (shownText_[index] != text_[index] || was != is)
            changed |= differingPixels(shownText_[index], was, text_[index], is, style);
    }
    return changed;
}

// Rectangles around the groups of touching pixels in which the new character differs from the old
// one; outside them both show the same. Both are drawn as the control draws them, on the
// background their pictures carry.
QRegion TextRenderer::differingPixels(QChar before, const QRect& was, QChar after, const QRect& is,
                                      const Style& style)
{
    const QColor background = pictureBackground(style);
    const ReplacementKey key{{style.colour.rgba(), background.rgba(), before.unicode()},
                             after.unicode(),
                             is.topLeft() - was.topLeft()};
    auto found = replacements_.find(key);
    if (found != replacements_.end())
        return found->translated(was.topLeft());

    const QRect canvas = was | is;
    const qreal ratio = style.ratio;
    const auto drawn = [&](QChar character, const QRect& area) {
        QImage image(canvas.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(background);
        QPainter painter(&image);
        painter.drawPixmap(area.topLeft() - canvas.topLeft(),
                           characterPicture(character, background, style));
        return image;
    };
    QRegion area;
    for (const QRect& group : differingGroups(drawn(before, was), drawn(after, is))) {
        const QRectF inPoints(QPointF(group.topLeft()) / ratio, QSizeF(group.size()) / ratio);
        area |= inPoints.toAlignedRect().translated(canvas.topLeft() - was.topLeft());
    }
    return replacements_.insert(key, area)->translated(was.topLeft());
}

// For a seven-segment digit, one group for each segment that goes on or off.
QList<QRect> TextRenderer::differingGroups(const QImage& one, const QImage& other)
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
QColor TextRenderer::pictureBackground(const Style& style) const
{
    return layout_.overlapping ? QColor(Qt::transparent) : style.plainBackground;
}

const QPixmap& TextRenderer::characterPicture(QChar character, const QColor& background,
                                              const Style& style)
{
    const PictureKey key{style.colour.rgba(), background.rgba(), character.unicode()};
    auto found = pictures_.find(key);
    if (found != pictures_.end())
        return *found;

    const QRect area = pictureArea(QFontMetrics(font_), character);
    QPixmap picture(area.size() * style.ratio);
    picture.setDevicePixelRatio(style.ratio);
    picture.fill(background);
    QPainter painter(&picture);
    painter.setFont(font_);
    painter.setPen(style.colour);
    painter.drawText(-area.topLeft(), QString(character));
    painter.end();
    return *pictures_.insert(key, picture);
}
