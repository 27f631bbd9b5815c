#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A raised glyph button operated with the mouse only: it never takes the keyboard focus.
class TSpeedButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit TSpeedButton(QWidget* parent = nullptr);

    void setGlyph(const QPixmap& glyph);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap glyph_;
};
