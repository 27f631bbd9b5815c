#pragma once

// What the system counts for this process, for the runs that must stay flat.

// Resident memory (on Windows the working set) in kilobytes, or -1.
long residentKilobytes();

// What the C library's heap has handed out and not had back, in kilobytes, or -1.
long heapInUseKilobytes();

// Whether resident memory counts an emulator's own memory beside the program's: qemu-user shares
// the process, and answers the program's questions about its mappings itself.
bool residentMemoryIncludesAnEmulator();

// Open descriptors (on Windows handles). The timers just stopped may still hold a thread of
// Windows' multimedia timers: it is waited for first.
long openDescriptors();

// The same without waiting; on Windows the multimedia timers' thread, which comes and goes with
// the precise timers, is left out of the count.
long openDescriptorsNow();

// Threads of this process, or -1.
long runningThreads();
