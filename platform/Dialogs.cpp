#include "platform/Dialogs.h"

#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QMessageBox>
#include <QShowEvent>

namespace {

// A message box centred on the screen, frame included, as the system's own boxes are.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        // The box takes its final size here, as it is shown: from its text and its screen.
        QMessageBox::showEvent(event);
        if (!event->spontaneous())
            centreOnScreen(*this);
    }
};

class MessageBoxPresenter : public ModalPresenter {
public:
    void present(const ModalBox& box) override
    {
        CentredMessageBox dialog(QMessageBox::Critical, box.caption, box.text, QMessageBox::Ok);
        dialog.exec();
    }
};

ModalPresenter* installedPresenter = nullptr;

ModalPresenter& presenter()
{
    static MessageBoxPresenter standard;
    return installedPresenter ? *installedPresenter : standard;
}

} // namespace

void setModalPresenter(ModalPresenter* presenter)
{
    installedPresenter = presenter;
}

QString applicationTitle()
{
    return QCoreApplication::applicationName();
}

QString errorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString& message)
{
    presenter().present({ModalBox::Kind::ErrorBox, applicationTitle(), errorBoxText(message)});
}

void showErrorDialog(const QString& text)
{
    presenter().present({ModalBox::Kind::MessageDialog, QStringLiteral("Error"), text});
}
