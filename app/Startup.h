#pragma once

// Before the application object exists: on an X display the windows' new contents go over the
// connection to the X server rather than through shared memory. The windows change a few small
// areas at a time; through shared memory every paint would first wait for the server to finish
// with the image flushed before, and that wait, not the painting, is what delays a new count on
// the screen whenever the server is slow to run. An explicit QT_XCB_NO_MITSHM is left as set.
void sendWindowContentsOverTheDisplayConnection();

// The program's start-up once the application object exists: the main window, then the hidden
// settings window (whose creation reads the settings and may connect at once), then the message
// loop until the main window closes. Returns the loop's exit code.
int runMonitor();
