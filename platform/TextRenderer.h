#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>

class QImage;
class QPainter;

// How a caption's one-line text is drawn and what a new text changes on the screen, apart from
// the control that shows it.
//
// Each character is drawn from a picture of it made once per font and colours, and a new text
// repaints only where its characters' pictures differ from what the screen shows. The count
// display's characters are too large for the painter's own glyph cache: drawn from their outlines,
// every new count would cost close to a millisecond of painting.
//
// What the screen shows is the text of the last changes shown, except where paints have drawn a
// newer text since; the control says when it has shown the changes or repainted itself whole.
class TextRenderer {
public:
    // A text's width and where each of its characters is drawn, from the start of its baseline.
    struct Layout {
        int width = 0;
        QList<QRect> characterAreas;
        bool overlapping = false; // some characters' areas share pixels
    };

    // What the control draws with: its text colour, the one opaque colour it fills its background
    // with (transparent when it has none) and its device pixel ratio.
    struct Style {
        QColor colour;
        QColor plainBackground;
        qreal ratio = 1;
    };

    // Forgets every picture, change and advance made with the font before.
    void setFont(const QFont& font);
    const QFont& font() const { return font_; }

    const QString& text() const { return text_; }
    void setText(const QString& text);
    const Layout& layout() const { return layout_; }
    const Layout& shownLayout() const { return shownLayout_; }

    // Draws the characters that fall in region, the baseline starting at start.
    void paint(QPainter& painter, const QRegion& region, QPoint start, const Style& style);

    // Where the screen must be painted to show the text, which it then counts as shown: the
    // pixels in which the text differs from what the screen shows, and whatever was painted with
    // the text since. shownStart and start are where the shown text's and the text's baselines
    // begin.
    QRegion showChanges(QPoint shownStart, QPoint start, const Style& style);
    // For a control that is repainted whole.
    void takeTextAsShown();

    // The bounding rectangles of the groups of touching pixels (side by side or corner to corner)
    // in which two images of one size differ.
    static QList<QRect> differingGroups(const QImage& one, const QImage& other);

private:
    struct PictureKey {
        QRgb colour;
        QRgb background;
        char16_t character;
        bool operator==(const PictureKey&) const = default;
        friend size_t qHash(const PictureKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.colour, key.background, key.character);
        }
    };

    // One character replaced by another, the new one's picture moved by offset from the old one's.
    struct ReplacementKey {
        PictureKey before;
        char16_t after;
        QPoint offset;
        bool operator==(const ReplacementKey&) const = default;
        friend size_t qHash(const ReplacementKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.before, key.after, key.offset.x(), key.offset.y());
        }
    };

    Layout layOut(const QString& text);
    qreal advance(QChar character, QChar next);
    QRegion changedCharacters(QPoint shownStart, QPoint start, const Style& style);
    QRegion differingPixels(QChar before, const QRect& was, QChar after, const QRect& is,
                            const Style& style);
    QColor pictureBackground(const Style& style) const;
    const QPixmap& characterPicture(QChar character, const QColor& background, const Style& style);

    QFont font_;
    QString text_;
    Layout layout_;
    QString shownText_;
    Layout shownLayout_;
    QRegion paintedSince_;
    QHash<PictureKey, QPixmap> pictures_;
    // Where the two pictures differ, from the old picture's top left.
    QHash<ReplacementKey, QRegion> replacements_;
    // Keyed by a character and the one after it.
    QHash<quint32, qreal> advances_;
};
