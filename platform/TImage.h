#pragma once

#include "platform/Accessibility.h"

#include <QCache>
#include <QLabel>
#include <QPixmap>
#include <QString>

// A picture drawn transparent: the colour of its bottom-left pixel does not show.
//
// What shows through is its parent's own painting. Each picture is drawn over a copy of that once,
// where the control stands and at its screen's scale, and painted opaque from then on: a new
// picture repaints the control alone, not the parent beneath it as well. The copy is made again
// when the control moves or changes size and when its or its parent's look changes (palette,
// style, enabled or active state).
//
// Where the picture tells something, such as a lamp's state, its accessible value says it in
// words for assistive technology, which is told of each new value through a ValueAnnouncer.
class TImage : public QLabel {
    Q_OBJECT

public:
    explicit TImage(QWidget* parent = nullptr);

    const QPixmap& picture() const { return picture_; }
    void setPicture(const QPixmap& picture);

    const QString& accessibleValue() const { return accessibleValue_; }
    void setAccessibleValue(const QString& value);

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
    QString accessibleValue_;
    ValueAnnouncer announcer_{*this};
};
