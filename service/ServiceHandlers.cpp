#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "link/WireFormat.h"
#include "platform/Ticks.h"
#include "service/ServiceInput.h"

namespace {

// The hidden service mode of the two device fields. A field's ReadOnly is its whole state:
// Ctrl+K opens it for editing (and empties it, also when it is already open), Ctrl+Enter in an
// open field writes its text into the device. The key always goes on to the field unchanged.
constexpr char16_t serviceChord = 11; // Ctrl+K
constexpr char16_t commitKey = 10;    // Ctrl+Enter; plain Enter (13) does not commit

constexpr int pauseBetweenCommandsMs = 5;

void serviceKeyPress(TEdit& field, char16_t key, void (*commit)(const QString& text))
{
    if (key == serviceChord) {
        field.setReadOnly(false);
        field.clear();
    }
    if (!field.isReadOnly() && key == commitKey)
        commit(field.text());
}

void writeSerialNumber(const QString& text)
{
    const std::uint32_t number = serialNumberFromText(text);
    Form1->Config(CmdSerialByte0, std::int32_t(number & 0xFF));
    Sleep(pauseBetweenCommandsMs);
    Form1->Config(CmdSerialByte1, std::int32_t(number >> 8 & 0xFF));
    Sleep(pauseBetweenCommandsMs);
    Form1->Config(CmdSerialByte2, std::int32_t(number >> 16 & 0xFF));
}

void writeWarrantyStart(const QString& text)
{
    const WarrantyStart start = warrantyStartFromText(text);
    Form1->Config(CmdWarrantyDay, start.day);
    Sleep(pauseBetweenCommandsMs);
    Form1->Config(CmdWarrantyLow, start.packed & 0xFF);
    Sleep(pauseBetweenCommandsMs);
    Form1->Config(CmdWarrantyHigh, start.packed >> 8);
}

} // namespace

void TForm2::Edit1KeyPress(QObject* /*Sender*/, char16_t& Key)
{
    serviceKeyPress(*Edit1, Key, writeSerialNumber);
}

void TForm2::Edit2KeyPress(QObject* /*Sender*/, char16_t& Key)
{
    serviceKeyPress(*Edit2, Key, writeWarrantyStart);
}
