#include "ProgramState.h"

#include "app/Unit1.h"
#include "platform/Accessibility.h"
#include "platform/Dialogs.h"
#include "platform/PortEnumeration.h"
#include "platform/Ticks.h"

void resetModuleState()
{
    Receiver = ReceiveState{};
    LedState = {};
    LastBlinkTick = 0;
    WatchdogCount = 0;
}

void resetProgramState()
{
    resetModuleState();
    setTickSource({});
    setModalPresenter(nullptr);
    setPortSource({});
    setAssistiveTechnology({});
}
