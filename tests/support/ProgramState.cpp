#include "ProgramState.h"

#include "app/Unit1.h"
#include "platform/Dialogs.h"
#include "platform/Ticks.h"

void resetProgramState()
{
    Receiver = ReceiveState{};
    LedState = {};
    LastBlinkTick = 0;
    WatchdogCount = 0;
    setTickSource({});
    setModalPresenter(nullptr);
}
