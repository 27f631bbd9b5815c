#include "platform/TImageList.h"

#include <QPainter>

TImageList::TImageList(QSize size, QColor background)
    : size_(size)
    , background_(background)
{
}

void TImageList::add(const QPixmap& image)
{
    QPixmap copy(size_);
    copy.fill(background_);
    QPainter painter(&copy);
    painter.drawPixmap(0, 0, image);
    painter.end();
    images_.push_back(copy);
}
