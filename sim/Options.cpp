/*
 * Turns the command line into an Options value, a request for help or one usage error. The words
 * are read from left to right and the first error or help request ends the reading, so --help
 * after a bad option is not reached. A repeated option takes the later value. Numbers go through
 * two strict parsers, whose ranges keep the simulator from dividing by zero, losing bits in a cast
 * or waking without pause. The conflict between two options is checked after the loop, so their
 * order does not matter.
 */
#include "sim/Options.h"

#include <cmath>
#include <cstdlib>

namespace {

// Accepts the text if strtod uses all of it and the value is finite and within min and max, both
// included: 2.5 can pass, 5x cannot.
std::optional<double> parseDecimal(const std::string& text, double min, double max)
{
    // strtod would read an empty text as 0 with nothing left over, so it is refused first.
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // NaN compares false with both limits and would get through without the isfinite test.
    if (*end != '\0' || !std::isfinite(value) || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<unsigned long> parseWhole(const std::string& text, unsigned long max)
{
    // Only digits are let through, since stoul would take a sign and turn -1 into a huge number.
    // Ten characters are enough for 4294967295, the largest limit used here, and keep the value
    // within a 64-bit unsigned long; leading zeros count towards the ten.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 10)
        return std::nullopt;
    const unsigned long value = std::stoul(text);
    if (value > max)
        return std::nullopt;
    return value;
}

} // namespace

std::variant<Options, HelpRequested, UsageError> parseOptions(const std::vector<std::string>& args)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> attached;
        if (const auto equals = name.find('=');
            name.starts_with("--") && equals != std::string::npos) {
            // Splits at the first '=', so --state=a=b gives the name --state and the value a=b.
            attached = name.substr(equals + 1);
            name.resize(equals);
        }
        // The option's argument: attached after '=' or the next word.
        const auto argument = [&]() -> std::optional<std::string> {
            if (attached)
                return attached;
            // Taking the next word moves the loop's index as well, so this must be called just
            // once per option. The word is taken even if it looks like an option: --state --split
            // names a file --split.
            if (i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };
        const auto bad = [&](const std::string& expected) {
            return UsageError{name + " needs " + expected};
        };

        if (name == "--help" || name == "-h") {
            return HelpRequested{};
        } else if (name == "--garbage" || name == "--split") {
            if (attached)
                return UsageError{name + " takes no value"};
            (name == "--garbage" ? options.faults.garbage : options.faults.split) = true;
        } else if (name == "--port" || name == "--link" || name == "--state") {
            const auto value = argument();
            // An empty value, as in --port=, is refused like a missing one, because an empty
            // string in these options means not given.
            if (!value || value->empty())
                return bad(name == "--state" ? "a file" : "a device path");
            (name == "--port"   ? options.port
             : name == "--link" ? options.link
                                : options.state) = *value;
        } else if (name == "--rate") {
            const auto value = argument();
            // The lower limit keeps the status period, 1 / rate, finite: 0.1 gives ten seconds.
            // The upper one is 9600 / 10 / 8 = 120.
            const auto rate = value ? parseDecimal(*value, 0.1, LineFramesPerSecond) : std::nullopt;
            if (!rate)
                return bad("a number of reports per second from 0.1 to 120 (the line's limit)");
            options.statusRate = *rate;
        } else if (name == "--count-rate") {
            const auto value = argument();
            const auto rate = value ? parseDecimal(*value, 0, 1e6) : std::nullopt;
            if (!rate)
                return bad("a number of components per second from 0 to 1000000");
            options.countRate = *rate;
        } else if (name == "--count-step") {
            const auto value = argument();
            // The limit is the 24-bit counter's largest value, so the cast below loses nothing.
            const auto step = value ? parseWhole(*value, 0xFFFFFF) : std::nullopt;
            if (!step)
                return bad("a number of components from 0 to 16777215");
            options.countStep = std::uint32_t(*step);
        } else if (name == "--selector-every") {
            const auto value = argument();
            // Zero is refused because the simulator sets the next step this long after the last;
            // with no gap a step would be due on every pass of its loop.
            const auto seconds = value ? parseDecimal(*value, 0.01, 1e7) : std::nullopt;
            if (!seconds)
                return bad("a number of seconds from 0.01");
            options.selectorEvery = *seconds;
        } else if (name == "--selector") {
            const auto value = argument();
            // A code without a display text, such as 7, is accepted; stepping moves on to a listed
            // one.
            const auto code = value ? parseWhole(*value, 255) : std::nullopt;
            if (!code)
                return bad("a selector code from 0 to 255");
            options.selector = std::uint8_t(*code);
        } else if (name == "--silent-after" || name == "--hang-up-after") {
            const auto value = argument();
            // Zero is allowed here and takes effect on the first pass of the simulator's loop.
            const auto seconds = value ? parseDecimal(*value, 0, 1e7) : std::nullopt;
            if (!seconds)
                return bad("a number of seconds");
            (name == "--silent-after" ? options.silentAfter : options.hangUpAfter) = *seconds;
        } else if (name == "--corrupt") {
            const auto value = argument();
            const auto probability = value ? parseDecimal(*value, 0, 1) : std::nullopt;
            if (!probability)
                return bad("a probability from 0 to 1");
            options.faults.corruptProbability = *probability;
        } else if (name == "--seed") {
            const auto value = argument();
            const auto seed = value ? parseWhole(*value, 0xFFFFFFFF) : std::nullopt;
            if (!seed)
                return bad("a whole number from 0 to 4294967295");
            options.seed = std::uint32_t(*seed);
        } else {
            // No argument has been taken on this path, so args[i] is still the option itself,
            // shown as typed with any attached value.
            return UsageError{"unknown option " + args[i]};
        }
    }
    if (!options.port.empty() && !options.link.empty())
        return UsageError{"--link publishes a pseudo-terminal and cannot go with --port"};
    return options;
}

// The ranges and defaults in this text are written out by hand and must follow the checks above,
// the Options initialisers and the DeviceRecords defaults. The examples follow from the rates:
// 4440 / 120 is 37 components a report, and at the default 20 per second 120 / 20 is 6 reports for
// each new count. A closing parenthesis directly before a double quote would end the raw string.
std::string usageText()
{
    return R"(Usage: reeltally-sim [OPTION]...
Plays the counting machine's controller on a serial line, for the REELTALLY monitor.

By default it opens a new pseudo-terminal and prints the path to open as the only line on
standard output; the commands it receives are logged on standard error, time-stamped, in
hexadecimal and by name. It runs until interrupted (Ctrl+C, SIGTERM).

Line:
  --port DEVICE       drive a real serial port instead (9600 baud, 8N1, raw, no flow control)
  --link /dev/NAME    also publish the pseudo-terminal as this link, so the monitor lists it
                      under NAME (needs root); removed on exit. An existing file is replaced
                      only if it is a link to a pseudo-terminal (left by an earlier run).

Controller:
  --rate N            status reports per second while monitoring is on (default 10; 0.1 to
                      120, the line's limit for eight-byte frames at 9600 baud)
  --count-rate N      components counted per second (default 20; 0 holds the count). It
                      may be far above the report rate, as on a machine that counts: at
                      --rate 120, --count-rate 4440 changes the count by about 37 a report
  --count-step N      components counted between two reports, on top of the count rate
                      (default 0): --count-rate 0 --count-step 37 adds exactly 37 to every
                      report's count, wrapping at 24 bits (16777216) like the controller
  --selector CODE     the selector code at start (default 1). The arrows step through the
                      codes that have a text, 1 to 6 and 8; up from 8 wraps to 1, down from 1
                      wraps to 8.
  --selector-every S  step the selector up every S seconds, as the machine's own buttons
                      would (default: only the monitor's commands step it)
  --state FILE        keep the serial number and warranty start in FILE, so that service
                      writes survive a restart (default: 1193046 and 2020/05/07, not kept)

Faults:
  --silent-after S    fall silent after S seconds: nothing more is sent (the watchdog's case)
  --hang-up-after S   close the line after S seconds and exit
  --corrupt P         flip each frame byte with probability P (0 to 1)
  --garbage           send stray length bytes and junk between frames
  --split             split every frame across two or three writes
  --seed N            seed for the faults above (default 1): the same seed, the same faults

Signals, to try the monitor's watchdog by hand:
  SIGUSR1             fall silent now, as --silent-after does
  SIGUSR2             answer and report again (status reports resume if monitoring is on)

  -h, --help          show this help and exit

The benchmarks' loads (make bench), at the line's full rate:
  reeltally-sim --rate 120 --count-rate 0 --count-step 37 --selector-every 5
                      a counting machine: a new count with several new digits on every
                      report, and now and then a new selector
  reeltally-sim --rate 120
                      a slowly counting one: a new count on every sixth report

Exit status: 0 when stopped or hung up as asked, 1 on a runtime error (the line cannot be
opened or fails, the state file cannot be read), 2 on a usage error.
)";
}
