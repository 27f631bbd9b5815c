#include "platform/TStaticText.h"

TStaticText::TStaticText(QWidget* parent)
    : QLabel(parent)
{
}

QColor TStaticText::fontColor() const { return palette().color(QPalette::Active, QPalette::WindowText); }

void TStaticText::setFontColor(const QColor& color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
}
