#pragma once

#include <QCache>
#include <QLabel>
#include <QPixmap>

// A picture drawn transparent: the colour of its bottom-left pixel does not show.
//
// What shows through is its parent's own painting. Each picture is drawn over a copy of that once,
// where the control stands and at its screen's scale, and painted opaque from then on: a new
// picture repaints the control alone, not the parent beneath it as well. The copy is made again
// when the control moves or changes size and when its or its parent's look changes (palette,
// style, enabled or active state).
class TImage : public QLabel {
    Q_OBJECT

public:
    explicit TImage(QWidget* parent = nullptr);

    const QPixmap& picture() const { return picture_; }
    void setPicture(const QPixmap& picture);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void composeAnew();
    void compose();

    QPixmap picture_;
    // The pictures given lately, each as it shows over the parent, by the picture's cache key:
    // enough for every picture of the receive lamp.
    QCache<qint64, QPixmap> composed_{4};
    bool composing_ = false;
};
