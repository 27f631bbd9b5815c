#include "sim/Line.h"
#include "sim/Options.h"
#include "sim/Simulator.h"
#include "sim/StateFile.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <variant>

namespace {

SignalRequests requests;

void takeSignal(int signal)
{
    if (signal == SIGUSR1)
        requests.reporting = SignalRequests::FallSilent;
    else if (signal == SIGUSR2)
        requests.reporting = SignalRequests::Resume;
    else
        requests.stop = 1;
}

// The signals stay blocked except while the loop waits, so none is lost between a check of the
// requests and the wait.
sigset_t blockSignals()
{
    struct sigaction action {};
    action.sa_handler = takeSignal;
    sigemptyset(&action.sa_mask);
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) {
        sigaction(signal, &action, nullptr);
        sigaddset(&handled, signal);
    }
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, &handled, &waitMask);
    return waitMask;
}

std::string describeController(const Options& options, const DeviceRecords& records)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "serial number %u, warranty start %s, selector %u, %g reports/s, %g counts/s",
                  records.serialNumber,
                  warrantyString(records.warrantyPacked, records.warrantyDay).c_str(),
                  unsigned(options.selector), options.statusRate, options.countRate);
    return text;
}

} // namespace

int main(int argc, char* argv[])
{
    const auto parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (std::holds_alternative<HelpRequested>(parsed)) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "reeltally-sim: %s\nTry 'reeltally-sim --help'.\n",
                     error->message.c_str());
        return 2;
    }
    const Options& options = std::get<Options>(parsed);
    const sigset_t waitMask = blockSignals();
    try {
        const DeviceRecords records =
            options.state.empty() ? DeviceRecords{} : loadDeviceRecords(options.state);
        // A state file that cannot be written should stop the start, not a later service write.
        if (!options.state.empty() && !std::filesystem::exists(options.state))
            saveDeviceRecords(options.state, records);
        Line line =
            options.port.empty() ? Line::openPseudoTerminal() : Line::openSerialPort(options.port);
        std::unique_ptr<PublishedLink> link;
        if (!options.link.empty())
            link = std::make_unique<PublishedLink>(options.link, line.path());

        std::printf("%s\n", options.link.empty() ? line.path().c_str() : options.link.c_str());
        std::fflush(stdout);
        std::fprintf(stderr, "reeltally-sim: controller on %s%s%s: %s\n", line.path().c_str(),
                     link ? ", published as " : "", options.link.c_str(),
                     describeController(options, records).c_str());

        Simulator simulator(options, records, line, stderr);
        simulator.run(waitMask, requests);
        return 0;
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "reeltally-sim: %s\n", error.what());
        return 1;
    }
}
