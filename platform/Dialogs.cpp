#include "platform/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

namespace {

class MessageBoxPresenter : public ModalPresenter {
public:
    void present(const ModalBox& box) override
    {
        QMessageBox dialog(QMessageBox::Critical, box.caption, box.text, QMessageBox::Ok);
        if (box.kind == ModalBox::Kind::MessageDialog) {
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                dialog.adjustSize();
                QRect frame = dialog.frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                dialog.move(frame.topLeft());
            }
        }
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
