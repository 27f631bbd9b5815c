#pragma once

#include <QString>

// The two modal boxes of the program: the application's error box and the standard message
// dialog of the error kind. Both show an error icon and one OK button and stand centred on the
// screen; a shown box runs a nested event loop, so timers and port events go on while it waits
// for the operator.
struct ModalBox {
    enum class Kind { ErrorBox, MessageDialog };
    Kind kind;
    QString caption;
    QString text;
};

// Shows the boxes. Tests install their own to record them and dismiss them.
class ModalPresenter {
public:
    virtual ~ModalPresenter() = default;
    virtual void present(const ModalBox& box) = 0;
};

// nullptr restores the real boxes.
void setModalPresenter(ModalPresenter* presenter);

// The application's title: the caption of its error box.
QString applicationTitle();

// The error box's text: the message, with a full stop added when its last character sorts
// after "." ("Port Not Open" gains one; a text ending in ")" does not).
QString errorBoxText(const QString& message);

// The application's error box for an error that ended a handler.
void showErrorBox(const QString& message);

// The standard message dialog of the error kind, caption "Error".
void showErrorDialog(const QString& text);
