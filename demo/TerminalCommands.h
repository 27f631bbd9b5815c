#pragma once

#include <QObject>
#include <QSocketNotifier>

class SimulatedController;

// The operator's commands typed at the terminal that started the demo, to try the monitor's
// watchdog: "s" and Enter makes the simulated controller fall silent, "r" and Enter makes it
// answer again. Listens only when standard input is that terminal and the demo runs in its
// foreground: a read from the background would stop the demo.
class TerminalCommands : public QObject {
    Q_OBJECT

public:
    explicit TerminalCommands(SimulatedController& controller);

    static bool available();
    static const char* help();

private:
    void readCommands();
    void run(char command);

    SimulatedController& controller_;
    QSocketNotifier notifier_;
};
