#pragma once

#include "platform/Accessibility.h"
#include "platform/RefreshPace.h"
#include "platform/TextRenderer.h"

#include <QBasicTimer>
#include <QColor>
#include <QString>
#include <QWidget>

// A one-line caption whose text colour the program switches at run time.
//
// With autoSize it sizes itself to its text on every change of text or font: the text's width
// and height plus 4 pixels each. With alignRight it then stands against the right inner edge of
// its parent at the parent's full inner height; a text wider than the parent keeps its right
// edge and loses its left part.
//
// Its text is drawn by a TextRenderer, which repaints only the pixels that a new text changes.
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

    const QString& text() const { return renderer_.text(); }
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
    void waitForTheRefreshAfterNext();
    void showText();
    void takeTextAsShown();
    void fitToText();
    QPoint baselineStart(int textWidth) const;
    TextRenderer::Style style() const;

    TextRenderer renderer_;
    RefreshPace pace_;
    QBasicTimer leftOver_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    bool autoSize_ = false;
    bool alignRight_ = false;
    ValueAnnouncer announcer_{*this};
};
