#pragma once

#include <QLineEdit>

#include <functional>

// A single-line edit whose key-press handler sees each typed character as its Windows character
// code (Ctrl+K 11, Ctrl+Enter 10, Enter 13) before the edit's own handling.
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdit(QWidget* parent = nullptr);

    std::function<void(QObject* Sender, char16_t& Key)> OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
