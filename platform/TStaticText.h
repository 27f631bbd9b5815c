#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

// A caption whose text colour the program switches at run time.
//
// With autoSize it sizes itself to its text on every change of text or font: the text's width
// and height plus 4 pixels each. With alignRight it then stands against the right inner edge of
// its parent at the parent's full inner height; a text wider than the parent keeps its right
// edge and loses its left part.
class TStaticText : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(bool alignRight READ alignRight WRITE setAlignRight)

public:
    explicit TStaticText(QWidget* parent = nullptr);

    QColor fontColor() const;
    void setFontColor(const QColor& color);

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    bool alignRight() const { return alignRight_; }
    void setAlignRight(bool on);

    void setText(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitToText();

    bool autoSize_ = false;
    bool alignRight_ = false;
};
