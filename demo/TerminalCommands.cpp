#include "demo/TerminalCommands.h"

#include "demo/SimulatedController.h"

#include <cstdio>
#include <unistd.h>

TerminalCommands::TerminalCommands(SimulatedController& controller)
    : controller_(controller)
    , notifier_(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&notifier_, &QSocketNotifier::activated, this, &TerminalCommands::readCommands);
}

bool TerminalCommands::available()
{
    return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();
}

const char* TerminalCommands::help()
{
    return "  s and Enter: the controller falls silent; the monitor warns after about 4 seconds\n"
           "              and disconnects.\n"
           "  r and Enter: the controller answers again; Connect in the settings window\n"
           "              reconnects.\n";
}

void TerminalCommands::readCommands()
{
    char text[256];
    const ssize_t size = ::read(STDIN_FILENO, text, sizeof text);
    if (size <= 0) {
        notifier_.setEnabled(false);
        return;
    }
    // A terminal hands over whole lines; each line's first character is its command.
    bool lineStart = true;
    for (ssize_t i = 0; i < size; ++i) {
        if (lineStart && text[i] != '\n')
            run(text[i]);
        lineStart = text[i] == '\n';
    }
}

void TerminalCommands::run(char command)
{
    if (command == 's') {
        controller_.fallSilent();
    } else if (command == 'r') {
        controller_.answerAgain();
    } else {
        std::fputs(help(), stderr);
    }
}
