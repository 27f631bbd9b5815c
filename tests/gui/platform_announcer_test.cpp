// How a display's new texts are announced to assistive technology, which the test stands in for:
// which text, and when.

#include "platform/Accessibility.h"
#include "platform/TStaticText.h"
#include "support/QtPrinters.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using namespace std::chrono_literals;

namespace {

class DisplayAnnouncements : public ::testing::Test {
protected:
    struct Announcement {
        QString text;
        qint64 at;
    };

    void SetUp() override
    {
        clock.start();
        setAssistiveTechnology([this](QAccessibleEvent& event) {
            if (event.type() == QAccessible::TextUpdated && event.object() == &display)
                announcements.push_back(
                    {static_cast<QAccessibleTextUpdateEvent&>(event).textInserted(),
                     clock.elapsed()});
        });
    }

    void TearDown() override { setAssistiveTechnology({}); }

    std::string described() const
    {
        std::ostringstream text;
        text << announcements.size() << " told:";
        for (const Announcement& announcement : announcements)
            text << ' ' << announcement.text.toStdString() << " at " << announcement.at << " ms";
        return text.str();
    }

    // New counts on the display at the line's full rate for this long, then nothing for as long
    // again, in an event loop as the program runs; returns the last count.
    std::uint32_t countAtFullRateThenWait(std::chrono::milliseconds duration)
    {
        std::uint32_t count = 0;
        QElapsedTimer counting;
        counting.start();
        QEventLoop loop;
        QTimer frames;
        QObject::connect(&frames, &QTimer::timeout, &loop, [&] {
            if (counting.elapsed() < duration.count()) {
                count += 37;
                display.setText(QString::number(count));
            } else if (counting.elapsed() > 2 * duration.count()) {
                loop.quit();
            }
        });
        frames.start(8ms);
        loop.exec();
        return count;
    }

    TStaticText display;
    QElapsedTimer clock;
    std::vector<Announcement> announcements;
};

TEST_F(DisplayAnnouncements, comeAtOnceThenAtMostOnceASecondTheLastWithTheTextShown)
{
    const std::uint32_t last = countAtFullRateThenWait(2500ms);
    ASSERT_FALSE(announcements.empty());
    EXPECT_EQ(announcements.front().text, "37") << "the first new count is told at once";
    EXPECT_EQ(announcements.back().text, QString::number(last))
        << "the count shown at the end is told within a second; " << described();
    EXPECT_LE(announcements.size(), std::size_t(2500 / 1000 + 2)) << described();
    for (std::size_t index = 1; index < announcements.size(); ++index)
        // Qt's timers may fire up to 5 % early, and each time is taken a little after its event.
        EXPECT_GE(announcements[index].at - announcements[index - 1].at, 900) << described();
}

TEST_F(DisplayAnnouncements, areNotMadeWhileNoAssistiveTechnologyRuns)
{
    setAssistiveTechnology({});
    countAtFullRateThenWait(600ms);
    EXPECT_TRUE(announcements.empty());
}

} // namespace
