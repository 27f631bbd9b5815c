#include "platform/Dialogs.h"

#include <gtest/gtest.h>

namespace {

// A full stop is added when the text's last character sorts after ".".
TEST(ErrorBoxText, gainsAFullStopOnlyAfterACharacterThatSortsAfterIt)
{
    const struct {
        QString message;
        QString shown;
    } cases[] = {
        {"Port Not Open", "Port Not Open."},
        {"WriteFile function failed (Error: 5)", "WriteFile function failed (Error: 5)"},
        {"Already ends.", "Already ends."},
        {"ends in a comma,", "ends in a comma,"},
        {"ends in a hyphen -", "ends in a hyphen -"},
        {"ends in a slash /", "ends in a slash /."},
        {"'x' is not a valid integer value", "'x' is not a valid integer value."},
        {"digit 5", "digit 5."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorBoxText(c.message), c.shown) << c.message.toStdString();
}

} // namespace
