#pragma once

// The program's start-up once the application object exists: the main window, then the hidden
// settings window (whose creation reads the settings and may connect at once), then the message
// loop until the main window closes. Returns the loop's exit code.
int runMonitor();
