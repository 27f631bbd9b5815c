#include "app/Unit1.h"
#include "link/WireFormat.h"
#include "platform/Ticks.h"

namespace {

// Pauses the status stream around the step so that no status frame crosses it.
void stepSelector(TForm1& form, std::int32_t direction)
{
    form.Config(CmdMonitor, 0);
    Sleep(20);
    form.Config(CmdStep, direction);
    Sleep(20);
    form.Config(CmdMonitor, 1);
}

} // namespace

void TForm1::Button1Click(QObject* /*Sender*/)
{
    Config(CmdResetCount, 0);
}

void TForm1::SpeedButton1Click(QObject* /*Sender*/)
{
    stepSelector(*this, 1);
}

void TForm1::SpeedButton2Click(QObject* /*Sender*/)
{
    stepSelector(*this, 0);
}
