#pragma once

// For the floors: the controller's line opened raw, with its status stream turned on as the
// monitor turns it on when it connects.

#include "link/WireFormat.h"

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// The line's descriptor, non-blocking; -1, with the reason on standard error, when the line
// cannot be opened or the command not written.
inline int openStatusStream(const char* device)
{
    const int line = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios settings{};
    if (line < 0 || tcgetattr(line, &settings) != 0) {
        std::perror(device);
        return -1;
    }
    cfmakeraw(&settings);
    tcsetattr(line, TCSANOW, &settings);
    const Command monitorOn = encodeCommand(CmdMonitor, 1);
    if (::write(line, monitorOn.data(), monitorOn.size()) != ssize_t(monitorOn.size())) {
        std::perror(device);
        ::close(line);
        return -1;
    }
    return line;
}
