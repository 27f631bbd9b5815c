#include "platform/TComComboBox.h"

TComComboBox::TComComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(false);
}
