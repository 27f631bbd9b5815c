#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "link/WireFormat.h"
#include "platform/Dialogs.h"
#include "platform/Ticks.h"

namespace {

constexpr std::int32_t watchdogLimit = 10;

const QColor displayConnected(255, 0, 0);
const QColor displayDisconnected(128, 128, 128);

void showLook(bool connected)
{
    Form1->Button1->setEnabled(connected);
    Form1->StaticText1->setFontColor(connected ? displayConnected : displayDisconnected);
    Form1->StaticText2->setFontColor(connected ? displayConnected : displayDisconnected);
    Form1->StaticText3->setEnabled(connected);
    Form1->Label1->setEnabled(connected);
    Form1->SpeedButton1->setEnabled(connected);
    Form1->SpeedButton2->setEnabled(connected);
}

void connectLink()
{
    TComPort& port = *Form1->ComPort1;
    Receiver.restartHunt();
    Form2->Button1->setText(QStringLiteral("Disconnect"));
    port.setTriggersOnRxChar(false);
    const int picked = Form2->ComComboBox1->currentIndex();
    port.setPort(picked >= 0 ? Form2->ComComboBox1->itemText(picked) : QString());
    port.open();
    Form1->Config(CmdMonitor, 0);
    Sleep(200);
    port.purge();
    port.setTriggersOnRxChar(true);
    Form1->Config(CmdRequestSerial, 0);
    Form1->Timer1->setEnabled(true);
    showLook(true);
    SetLed(1, LedDim);
    Form2->Button2->setEnabled(false);
    Form2->ComComboBox1->setEnabled(false);
}

void disconnectLink()
{
    TComPort& port = *Form1->ComPort1;
    Form2->Button1->setText(QStringLiteral("Connect"));
    Form1->Timer1->setEnabled(false);
    showLook(false);
    SetLed(1, LedOff);
    Form2->Button2->setEnabled(true);
    Form2->ComComboBox1->setEnabled(true);
    Form1->Config(CmdMonitor, 0);
    Sleep(100);
    port.setTriggersOnRxChar(false);
    port.close();
}

} // namespace

void TForm2::Button1Click(QObject* /*Sender*/)
{
    if (Form1->ComPort1->Connected())
        disconnectLink();
    else
        connectLink();
}

void TForm1::Timer1Timer(QObject* /*Sender*/)
{
    if (++WatchdogCount <= watchdogLimit)
        return;
    WatchdogCount = 0;
    Timer1->setEnabled(false);
    showErrorDialog(QStringLiteral("Controller is turned off or communication cable is disconnected.\r\n"
                                   "Make sure Controller is powered on and communication cable is connected."));
    Form2->Button1Click(this);
}

void TForm1::FormClose(QObject* /*Sender*/)
{
    if (!ComPort1->Connected())
        return;
    Config(CmdMonitor, 0);
    Sleep(100);
    ComPort1->close();
}
