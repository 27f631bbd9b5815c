#pragma once

#include <QColor>
#include <QLabel>

// A caption whose text colour the program switches at run time.
class TStaticText : public QLabel {
    Q_OBJECT

public:
    explicit TStaticText(QWidget* parent = nullptr);

    QColor fontColor() const;
    void setFontColor(const QColor& color);
};
