#pragma once

// Window contents reach the X server through a few image and copy requests: the backing
// store's flush. Linking XcbFlushHook.cpp into a program (exporting its symbols) or preloading
// it puts a hook in front of those requests, so a benchmark can tell when something it changed
// was not only painted but sent to the screen. The hook runs on the thread that flushes, the
// GUI thread, before the request is made.
using FlushHook = void (*)();

void setFlushHook(FlushHook hook);
