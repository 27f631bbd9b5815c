#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QVector>

// A list of pictures of one size, drawn on the list's background colour.
class TImageList {
public:
    TImageList(QSize size, QColor background);

    QSize size() const { return size_; }
    QColor background() const { return background_; }
    int count() const { return int(images_.size()); }

    void add(const QPixmap& image);

    // Picture index on the list's background colour, made once when it was added: the same
    // picture every time, which a control that shows it can tell from another.
    const QPixmap& bitmap(int index) const { return images_.at(index); }

private:
    QSize size_;
    QColor background_;
    QVector<QPixmap> images_;
};
