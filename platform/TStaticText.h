#pragma once

#include "platform/Accessibility.h"
#include "platform/RefreshPace.h"

#include <QBasicTimer>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QRegion>
#include <QString>
#include <QWidget>

// A one-line caption whose text colour the program switches at run time.
//
// With autoSize it sizes itself to its text on every change of text or font: the text's width
// and height plus 4 pixels each. With alignRight it then stands against the right inner edge of
// its parent at the parent's full inner height; a text wider than the parent keeps its right
// edge and loses its left part.
//
// It draws each character from a picture of it made once per font and colours, and a new text
// repaints only where its characters' pictures differ from what the screen shows. The count
// display's characters are too large for the painter's own glyph cache: drawn from their outlines,
// every new count would cost close to a millisecond of painting.
//
// A new text is painted at most once per refresh of its screen: text() is the new text at once,
// but a text that comes in the refresh of the last paint waits for the next new text to be painted
// with it, or, when none follows, for the refresh after the next one.
//
// Assistive technology reads its text as its value, at any moment the one given last, and is
// told of new texts through a ValueAnnouncer.
class TStaticText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(bool alignRight READ alignRight WRITE setAlignRight)

public:
    explicit TStaticText(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);

    QColor fontColor() const;
    void setFontColor(const QColor& color);

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    bool alignRight() const { return alignRight_; }
    void setAlignRight(bool on);

    // Refreshes a second of the screen it paints on, by which it paces its paints.
    qreal refreshRate() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // A text's width and where each of its characters is drawn, from the start of its baseline.
    struct Layout {
        int width = 0;
        QList<QRect> characterAreas;
        bool overlapping = false; // some characters' areas share pixels
    };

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

    void waitForTheRefreshAfterNext();
    void showText();
    void takeTextAsShown();
    Layout layOut(const QString& text);
    qreal advance(QChar character, QChar next);
    void fitToText();
    QPoint baselineStart(int textWidth) const;
    QRegion changedCharacters(const QString& before, const Layout& layoutBefore);
    QRegion differingPixels(QChar before, const QRect& was, QChar after, const QRect& is);
    static QList<QRect> differingGroups(const QImage& one, const QImage& other);
    QColor pictureBackground() const;
    QColor plainBackground() const;
    const QPixmap& characterPicture(QChar character, const QColor& background);

    QString text_;
    Layout layout_;
    // What the screen shows: the text of the last paint of the changes, except where other paints
    // have drawn a newer text since.
    QString shownText_;
    Layout shownLayout_;
    QRegion paintedSince_;
    RefreshPace pace_;
    QBasicTimer leftOver_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    bool autoSize_ = false;
    bool alignRight_ = false;
    // Emptied when the font changes.
    QHash<PictureKey, QPixmap> pictures_;
    // Where the two pictures differ, from the old picture's top left; emptied when the font
    // changes.
    QHash<ReplacementKey, QRegion> replacements_;
    // Keyed by a character and the one after it; emptied when the font changes.
    QHash<quint32, qreal> advances_;
    ValueAnnouncer announcer_{*this};
};
