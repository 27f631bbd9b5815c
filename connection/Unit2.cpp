#include "connection/Unit2.h"

#include "platform/Dispatch.h"

#include <QCloseEvent>

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent)
    : QWidget(parent)
{
    setupUi(this);
    connectHandlers();
    dispatch([this] { FormCreate(this); });
}

void TForm2::connectHandlers()
{
    connect(Button1, &QPushButton::clicked, this, [this] { dispatch([this] { Button1Click(Button1); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { dispatch([this] { Button2Click(Button2); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { dispatch([this] { Button3Click(Button3); }); });
    Edit1->OnKeyPress = [this](QObject* sender, char16_t& key) { Edit1KeyPress(sender, key); };
    Edit2->OnKeyPress = [this](QObject* sender, char16_t& key) { Edit2KeyPress(sender, key); };
}

void TForm2::closeEvent(QCloseEvent* event)
{
    dispatch([this] { FormClose(this); });
    event->accept();
}
