#pragma once

#include <QLabel>
#include <QPixmap>

// A picture drawn transparent: the colour of its bottom-left pixel does not show.
class TImage : public QLabel {
    Q_OBJECT

public:
    explicit TImage(QWidget* parent = nullptr);

    const QPixmap& picture() const { return picture_; }
    void setPicture(const QPixmap& picture);

private:
    QPixmap picture_;
};
