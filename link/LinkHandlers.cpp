#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "link/Messages.h"
#include "link/WireFormat.h"
#include "platform/Ticks.h"

namespace {

// The lamp toggles at most once per 250 ms however often status messages come; only a toggle
// to lit feeds the link watchdog, so a steady stream keeps the watchdog from firing.
void blinkReceiveLamp(TForm1& form)
{
    const std::uint32_t now = GetTickCount();
    if (!blinkDue(now, LastBlinkTick))
        return;
    LastBlinkTick = now;
    if (LedState[1] == LedLit) {
        SetLed(1, LedDim);
        return;
    }
    form.Timer1->setEnabled(true);
    WatchdogCount = 0;
    SetLed(1, LedLit);
}

void showStatus(TForm1& form, const StatusMessage& status)
{
    blinkReceiveLamp(form);
    if (const auto text = selectorText(status.selector))
        form.StaticText2->setText(*text);
    form.StaticText1->setText(QString::number(status.count));
}

// The serial number carries the connect handshake on: the warranty request goes out first.
void answerSerialNumber(TForm1& form, const SerialNumberMessage& serial)
{
    form.Config(CmdRequestWarranty, 0);
    Form2->Edit1->setText(QString::number(serial.serialNumber));
}

// The warranty start ends the handshake: the date is shown, then the status stream is started.
void answerWarrantyStart(TForm1& form, const WarrantyStartMessage& warranty)
{
    Form2->Edit2->setText(warrantyText(warranty.packed, warranty.day));
    form.Config(CmdMonitor, 1);
}

} // namespace

void TForm1::Config(std::uint8_t code, std::int32_t value)
{
    const Command command = encodeCommand(code, value);
    ComPort1->write(
        QByteArray(reinterpret_cast<const char*>(command.data()), qsizetype(command.size())));
}

void TForm1::ComPort1RxChar(QObject* /*Sender*/, int Count)
{
    const QByteArray bytes = ComPort1->read(Count);
    const auto received = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                    std::size_t(bytes.size()));
    receiveBytes(Receiver, received,
                 [this](std::span<const std::uint8_t> frame) { DataReceived(frame); });
}

void TForm1::DataReceived(std::span<const std::uint8_t> Frame)
{
    const Message message = decodeMessage(Frame);
    if (const auto* status = std::get_if<StatusMessage>(&message))
        showStatus(*this, *status);
    else if (const auto* serial = std::get_if<SerialNumberMessage>(&message))
        answerSerialNumber(*this, *serial);
    else if (const auto* warranty = std::get_if<WarrantyStartMessage>(&message))
        answerWarrantyStart(*this, *warranty);
}

void SetLed(std::uint8_t n, std::uint8_t k)
{
    LedState[n] = k;
    if (n == 1) {
        Form1->Image1->setPicture(Form1->ImageList1->bitmap(k));
        updateReceiveLampValue();
    }
}

void updateReceiveLampValue()
{
    Form1->Image1->setAccessibleValue(receiveLampState(LedState[1], GetTickCount(), LastBlinkTick));
}
