#pragma once

// Puts the program's module-level state back to its program-start values: the receive state,
// the lamp, the blink tick, the watchdog count, the tick source and the modal presenter.
void resetProgramState();
