#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "link/WireFormat.h"
#include "platform/Dialogs.h"
#include "platform/Ticks.h"

#include <utility>

namespace {

// Ticks of 400 ms without a status message before the link counts as lost.
constexpr std::int32_t watchdogLimit = 10;

const QColor displayConnected(255, 0, 0);
const QColor displayDisconnected(128, 128, 128);

const QString lostLinkWarning =
    QStringLiteral("Controller is turned off or communication cable is disconnected.\r\n"
                   "Make sure Controller is powered on and communication cable is connected.");

// Runs its steps when the scope ends, also when an error ends it early. Errors are not caught
// here: they travel on to the dispatch point, which shows them once the steps have run.
template <typename Steps> class AtScopeExit {
public:
    explicit AtScopeExit(Steps steps)
        : steps_(std::move(steps))
    {
    }
    ~AtScopeExit() { steps_(); }
    AtScopeExit(const AtScopeExit&) = delete;
    AtScopeExit& operator=(const AtScopeExit&) = delete;

private:
    Steps steps_;
};

void showMainWindowLook(bool connected)
{
    Form1->Button1->setEnabled(connected);
    Form1->StaticText1->setFontColor(connected ? displayConnected : displayDisconnected);
    Form1->StaticText2->setFontColor(connected ? displayConnected : displayDisconnected);
    Form1->StaticText3->setEnabled(connected);
    Form1->Label1->setEnabled(connected);
    Form1->SpeedButton1->setEnabled(connected);
    Form1->SpeedButton2->setEnabled(connected);
}

void showPortChoice(bool enabled)
{
    Form2->Button2->setEnabled(enabled);
    Form2->ComComboBox1->setEnabled(enabled);
}

QString pickedPortName()
{
    const int picked = Form2->ComComboBox1->currentIndex();
    return picked >= 0 ? Form2->ComComboBox1->itemText(picked) : QString();
}

void connectLink()
{
    TComPort& port = *Form1->ComPort1;
    Receiver.restartHunt();
    // Bytes that arrive before the purge below belong to no request of ours.
    port.setTriggersOnRxChar(false);
    port.setPort(pickedPortName());
    port.open();
    // Only now: a button reading "Disconnect" on a port that failed to open would lie.
    Form2->Button1->setText(QStringLiteral("Disconnect"));
    Form1->Config(CmdMonitor, 0);
    Sleep(200);
    port.purge();
    port.setTriggersOnRxChar(true);
    Form1->Config(CmdRequestSerial, 0);
    Form1->Timer1->setEnabled(true);
    showMainWindowLook(true);
    SetLed(1, LedDim);
    showPortChoice(false);
}

void disconnectLink()
{
    TComPort& port = *Form1->ComPort1;
    Form2->Button1->setText(QStringLiteral("Connect"));
    Form1->Timer1->setEnabled(false);
    showMainWindowLook(false);
    SetLed(1, LedOff);
    showPortChoice(true);
    // A dead line (an unplugged adapter) fails the pause command; the port must still close, or
    // it stays open behind a "Connect" button and no later click could ever reopen it.
    const AtScopeExit release([&port] {
        port.setTriggersOnRxChar(false);
        port.close();
    });
    Form1->Config(CmdMonitor, 0);
    Sleep(100);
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
    updateReceiveLampValue();
    if (++WatchdogCount <= watchdogLimit)
        return;
    WatchdogCount = 0;
    Timer1->setEnabled(false);
    showErrorDialog(lostLinkWarning);
    // Events ran while the warning was shown: an earlier warning may have closed the link
    // meanwhile, and the toggle would then connect again.
    if (ComPort1->Connected())
        Form2->Button1Click(this);
}

void TForm1::FormClose(QObject* /*Sender*/)
{
    if (!ComPort1->Connected())
        return;
    // The program ends even when the pause command fails on a dead line; the port goes with it.
    const AtScopeExit release([this] { ComPort1->close(); });
    Config(CmdMonitor, 0);
    Sleep(100);
}
