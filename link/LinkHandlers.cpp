#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "link/Messages.h"
#include "link/WireFormat.h"
#include "platform/Ticks.h"

#include <type_traits>

void TForm1::Config(std::uint8_t code, std::int32_t value)
{
    const Command command = encodeCommand(code, value);
    ComPort1->write(QByteArray(reinterpret_cast<const char*>(command.data()), int(command.size())));
}

void TForm1::ComPort1RxChar(QObject* /*Sender*/, int Count)
{
    const QByteArray bytes = ComPort1->read(Count);
    const auto received = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                    std::size_t(bytes.size()));
    receiveBytes(Receiver, received, [this](std::span<const std::uint8_t> frame) { DataReceived(frame); });
}

void TForm1::DataReceived(std::span<const std::uint8_t> Frame)
{
    std::visit(
        [this](const auto& message) {
            using Kind = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<Kind, StatusMessage>) {
                const std::uint32_t now = GetTickCount();
                if (blinkDue(now, LastBlinkTick)) {
                    LastBlinkTick = now;
                    if (LedState[1] == LedLit) {
                        SetLed(1, LedDim);
                    } else {
                        // Only a toggle to lit feeds the link watchdog.
                        Timer1->setEnabled(true);
                        WatchdogCount = 0;
                        SetLed(1, LedLit);
                    }
                }
                if (const auto text = selectorText(message.selector))
                    StaticText2->setText(*text);
                StaticText1->setText(QString::number(message.count));
            } else if constexpr (std::is_same_v<Kind, SerialNumberMessage>) {
                Config(CmdRequestWarranty, 0);
                Form2->Edit1->setText(QString::number(message.serialNumber));
            } else if constexpr (std::is_same_v<Kind, WarrantyStartMessage>) {
                Form2->Edit2->setText(warrantyText(message.packed, message.day));
                Config(CmdMonitor, 1);
            }
        },
        decodeMessage(Frame));
}

void SetLed(std::uint8_t n, std::uint8_t k)
{
    LedState[n] = k;
    if (n == 1)
        Form1->Image1->setPicture(Form1->ImageList1->bitmap(k));
}
