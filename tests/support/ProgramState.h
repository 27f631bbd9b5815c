#pragma once

// Puts the program's module-level variables back to their program-start values: the receive
// state, the lamp, the blink tick and the watchdog count.
void resetModuleState();

// resetModuleState(), and the replaceable sources back to the system's: the tick source, the
// modal presenter, the source of port names and assistive technology.
void resetProgramState();
