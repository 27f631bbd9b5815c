#include "sim/Options.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Each option as "--rate N", "--garbage" or "-h, --help": its names and its value's name.
using OptionList = std::set<std::string>;

OptionList optionsIn(const std::string& text, const std::regex& entry)
{
    OptionList options;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (!std::regex_search(line, match, entry))
            continue;
        std::ostringstream option;
        if (match[1].matched)
            option << match[1] << ", ";
        option << match[2];
        if (match[3].matched)
            option << ' ' << match[3];
        options.insert(option.str());
    }
    return options;
}

// The help starts each option's line with two spaces: "  --rate N            status ...".
OptionList helpOptions()
{
    static const std::regex entry(R"(^  (?:(-\w), )?(--[a-z-]+)(?: ([^ ]+))?(?:  |$))");
    return optionsIn(usageText(), entry);
}

// The manual page gives each option a line of its own: "*--rate* _N_", "*-h*, *--help*".
OptionList manualOptions()
{
    static const std::regex entry(R"(^(?:\*(-\w)\*, )?\*(--[a-z-]+)\*(?: _([^_]+)_)?$)");
    std::ifstream file(REELTALLY_SIM_MANUAL);
    std::ostringstream page;
    page << file.rdbuf();
    return optionsIn(page.str(), entry);
}

TEST(SimManual, describesExactlyTheOptionsOfTheHelp)
{
    const OptionList help = helpOptions();
    ASSERT_GE(help.size(), 2u) << usageText();
    EXPECT_TRUE(help.contains("-h, --help"));
    EXPECT_TRUE(help.contains("--port DEVICE"));
    EXPECT_EQ(manualOptions(), help);
}

} // namespace
