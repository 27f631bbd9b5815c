#pragma once

#include "sim/LineFaults.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// 9600 baud, 8N1: ten bit times a byte, so 960 bytes or 120 eight-byte frames a second.
inline constexpr double LineFramesPerSecond = 9600.0 / 10 / Frame().size();

struct Options {
    std::string port;  // a real serial port; empty: a new pseudo-terminal
    std::string link;  // where to publish the pseudo-terminal
    std::string state; // the device records' file; empty: not kept
    double statusRate = 10;
    double countRate = 20;
    std::uint32_t countStep = 0; // components counted between two status reports
    std::optional<double> selectorEvery;
    std::uint8_t selector = 1;
    std::optional<double> silentAfter;
    std::optional<double> hangUpAfter;
    LineFaults faults;
    std::uint32_t seed = 1;
};

struct HelpRequested {};
struct UsageError {
    std::string message;
};

std::variant<Options, HelpRequested, UsageError> parseOptions(const std::vector<std::string>& args);

std::string usageText();
