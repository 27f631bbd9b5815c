#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "platform/PortEnumeration.h"
#include "platform/TIniFile.h"

#include <QCoreApplication>

namespace {

const QString section = QStringLiteral("Communication");
const QString portKey = QStringLiteral("COMPortNo");
const QString autoConnectKey = QStringLiteral("AutoConnect");

} // namespace

void TForm1::FormCreate(QObject* /*Sender*/)
{
    IniFile = std::make_unique<TIniFile>(iniFileNameFor(QCoreApplication::applicationFilePath()));
}

// The settings window is modal: while it is shown the main window takes no input. Hiding it, by
// OK or any other close, gives the input back.
void TForm1::Button2Click(QObject* /*Sender*/)
{
    Form2->show();
    Form2->raise();
    Form2->activateWindow();
}

void TForm2::FormCreate(QObject* /*Sender*/)
{
    ComComboBox1->clear();
    enumeratePorts(*ComComboBox1);
    ComComboBox1->setCurrentIndex(IniFile->ReadInteger(section, portKey, 0));
    CheckBox1->setChecked(IniFile->ReadInteger(section, autoConnectKey, 0) != 0);
    if (CheckBox1->isChecked() && ComComboBox1->currentIndex() >= 0)
        Button1Click(this);
}

void TForm2::Button2Click(QObject* /*Sender*/)
{
    enumeratePorts(*ComComboBox1);
}

void TForm2::Button3Click(QObject* /*Sender*/)
{
    IniFile->WriteInteger(section, portKey, ComComboBox1->currentIndex());
    IniFile->WriteString(section, autoConnectKey,
                         CheckBox1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    close();
}
