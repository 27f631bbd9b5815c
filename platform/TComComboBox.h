#pragma once

#include <QComboBox>

// The port list: a drop-down list of port names; the operator can only pick an item.
class TComComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TComComboBox(QWidget* parent = nullptr);
};
