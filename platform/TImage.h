#pragma once

#include "platform/Accessibility.h"

#include <QLabel>
#include <QPixmap>
#include <QString>

// A picture drawn transparent: the colour of its bottom-left pixel does not show.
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

private:
    QPixmap picture_;
    QString accessibleValue_;
    ValueAnnouncer announcer_{*this};
};
