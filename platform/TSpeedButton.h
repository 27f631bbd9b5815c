#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A raised glyph button operated with the mouse only: it never takes the keyboard focus. It
// clicks when the left button is released over it; other buttons do nothing, holding does not
// repeat, and a double-click is two clicks.
//
// The glyph is drawn transparent (the colour of its bottom-left pixel does not show), centred,
// and greyed while the button is disabled.
class TSpeedButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit TSpeedButton(QWidget* parent = nullptr);

    void setGlyph(const QPixmap& glyph);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The greyed glyph, made again only when the application's palette has changed.
    const QPixmap& disabledGlyph();

    QPixmap glyph_;
    QPixmap disabledGlyph_;
    qint64 disabledGlyphPalette_ = 0;
};
