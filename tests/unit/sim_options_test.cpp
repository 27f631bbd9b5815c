/*
 * Gives the command-line parser lists of words and checks whether it returns options, a request
 * for help or a usage error. The lists hold the arguments alone, with no program name in front.
 * The result is a variant, so a test checks which alternative it holds before reading it with
 * std::get, which throws on the wrong one.
 */
#include "sim/Options.h"

#include <gtest/gtest.h>

namespace {

TEST(SimOptions, defaultsAreAPseudoTerminalAtTenReportsASecond)
{
    const auto parsed = parseOptions({});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    const Options& o = std::get<Options>(parsed);
    EXPECT_TRUE(o.port.empty());
    EXPECT_TRUE(o.link.empty());
    EXPECT_TRUE(o.state.empty());
    EXPECT_EQ(o.statusRate, 10);
    EXPECT_EQ(o.selector, 1);
    EXPECT_EQ(o.countStep, 0u);
    EXPECT_FALSE(o.selectorEvery);
    EXPECT_FALSE(o.silentAfter);
    EXPECT_FALSE(o.hangUpAfter);
    EXPECT_FALSE(o.faults.garbage || o.faults.split || o.faults.corruptProbability > 0);
}

TEST(SimOptions, takesValuesAsTheNextWordOrAfterAnEqualsSign)
{
    // Both spellings are mixed in one call, so a value taken from the next word must not swallow
    // the option after it. 120 is the highest whole rate accepted, as 121 is refused below. A
    // count rate of 0 is allowed, unlike a status rate of 0.
    const auto parsed =
        parseOptions({"--rate=120", "--count-rate", "0", "--selector", "8", "--state", "s.txt",
                      "--link", "/dev/ttyREEL", "--silent-after", "2.5", "--hang-up-after=9",
                      "--corrupt", "0.01", "--garbage", "--split", "--seed", "4294967295"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    const Options& o = std::get<Options>(parsed);
    EXPECT_EQ(o.statusRate, 120);
    EXPECT_EQ(o.countRate, 0);
    EXPECT_EQ(o.selector, 8);
    EXPECT_EQ(o.state, "s.txt");
    EXPECT_EQ(o.link, "/dev/ttyREEL");
    EXPECT_EQ(o.silentAfter, 2.5);
    EXPECT_EQ(o.hangUpAfter, 9);
    EXPECT_EQ(o.faults.corruptProbability, 0.01);
    EXPECT_TRUE(o.faults.garbage && o.faults.split);
    EXPECT_EQ(o.seed, 4294967295u);

    const auto load = parseOptions({"--count-step", "37", "--selector-every=2.5"});
    ASSERT_TRUE(std::holds_alternative<Options>(load));
    EXPECT_EQ(std::get<Options>(load).countStep, 37u);
    EXPECT_EQ(std::get<Options>(load).selectorEvery, 2.5);
}

TEST(SimOptions, helpWinsWherever)
{
    // A valid option in front does not keep the help request from being the result.
    EXPECT_TRUE(std::holds_alternative<HelpRequested>(parseOptions({"--rate", "5", "--help"})));
    EXPECT_TRUE(std::holds_alternative<HelpRequested>(parseOptions({"-h"})));
}

TEST(SimOptions, badArgumentsGiveAMessageNamingTheOption)
{
    // Each row pairs arguments with a part of the expected message. Several values lie just past a
    // limit: 121, 256 and 16777216 = 2^24. A missing value, a word that is no number and a number
    // out of range share one message per option. An empty value, as in --state=, counts as
    // missing. In the last row each option is well formed, and only the pair is refused.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--rate", "121"}, "--rate needs a number of reports per second"},
        {{"--rate", "0"}, "--rate needs"},
        {{"--rate"}, "--rate needs"},
        {{"--rate", "fast"}, "--rate needs"},
        {{"--count-rate", "-1"}, "--count-rate needs"},
        {{"--selector", "256"}, "--selector needs"},
        {{"--count-step", "16777216"}, "--count-step needs"},
        {{"--count-step", "-1"}, "--count-step needs"},
        {{"--selector-every", "0"}, "--selector-every needs"},
        {{"--corrupt", "1.5"}, "--corrupt needs a probability"},
        {{"--seed", "-3"}, "--seed needs"},
        {{"--silent-after", "soon"}, "--silent-after needs a number of seconds"},
        {{"--port"}, "--port needs a device path"},
        {{"--state="}, "--state needs a file"},
        {{"--garbage=yes"}, "--garbage takes no value"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"/dev/ttyS0"}, "unknown option /dev/ttyS0"},
        {{"--port", "/dev/ttyS0", "--link", "/dev/x"}, "cannot go with --port"},
    };
    for (const auto& [args, message] : cases) {
        const auto parsed = parseOptions(args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << args[0];
        // The text may stand anywhere in the message, so a row can quote just the part that
        // matters.
        EXPECT_NE(std::get<UsageError>(parsed).message.find(message), std::string::npos)
            << std::get<UsageError>(parsed).message;
    }
}

} // namespace
