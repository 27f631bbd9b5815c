/*
 * Saves and loads device records through real files and checks the text on disk, the error
 * messages and what remains in the directory. Each test has its own temporary directory, so names
 * such as "state" do not clash between tests. A missing file loads as default records, while a bad
 * line or a failed save throws std::runtime_error with the path in its message. A save must leave
 * no temporary file behind, whether it succeeds or fails.
 */
#include "sim/StateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class StateFileTest : public ::testing::Test {
protected:
    // Only joins the names, so the result may point to a file or directory that does not exist.
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    void writeFile(const char* name, const QByteArray& text) const
    {
        QFile file(dir.filePath(name));
        // A failed assertion here returns from this helper only; the calling test is marked as
        // failed but goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QByteArray readFile(const char* name) const
    {
        QFile file(dir.filePath(name));
        // A file that cannot be opened reads as empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Removes the directory and its contents when the fixture is destroyed after each test.
    QTemporaryDir dir;
};

TEST_F(StateFileTest, aMissingFileGivesTheDefaultRecords)
{
    EXPECT_EQ(loadDeviceRecords(path("none")), DeviceRecords{});
}

TEST_F(StateFileTest, savedRecordsReadBackAndLeaveNoTemporaryFile)
{
    // The largest value of each field: 2^24 - 1, year 4095 with month 15 (65535 packed), and day
    // 255. No calendar has such a date, but the records can hold it, so it must survive the file.
    const DeviceRecords extremes{16777215, 4095 * 16 + 15, 255};
    saveDeviceRecords(path("state"), extremes);
    EXPECT_EQ(loadDeviceRecords(path("state")), extremes);

    const DeviceRecords example{1193046, 32325, 7};
    // This save goes over the file from the first one, so replacing an existing file is tested
    // too.
    saveDeviceRecords(path("state"), example);
    EXPECT_EQ(readFile("state"), "# reeltally-sim: the simulated controller's device records\n"
                                 "serial=1193046\nwarranty=2020/05/07\n");
    // Hidden files are listed as well, so a leftover temporary file with a leading dot would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"state"});
}

TEST_F(StateFileTest, aHandEditedFileIsRead)
{
    // Comments, blank lines, either order of the keys and months or days without a leading zero
    // are accepted.
    writeFile("state", "# edited\n\nwarranty=1999/1/2\nserial=0\n");
    EXPECT_EQ(loadDeviceRecords(path("state")), (DeviceRecords{0, 1999 * 16 + 1, 2}));
}

TEST_F(StateFileTest, aBadLineIsReportedWithFileAndLine)
{
    const std::vector<std::pair<QByteArray, std::string>> cases{
        {"serial=16777216\n", "line 1: the serial number must be a number from 0 to 16777215"},
        {"serial=-1\n", "line 1: the serial number"},
        {"\nwarranty=2020-05-07\n", "line 2: the warranty start must read year/month/day"},
        {"warranty=4096/01/01\n", "line 1: the warranty start"},
        {"warranty=2020/16/01\n", "line 1: the warranty start"},
        {"warranty=2020/01/256\n", "line 1: the warranty start"},
        {"colour=red\n", "line 1: expected serial=NUMBER or warranty=YEAR/MONTH/DAY"},
    };
    for (const auto& [text, message] : cases) {
        writeFile("state", text);
        try {
            loadDeviceRecords(path("state"));
            ADD_FAILURE() << "accepted " << text.constData();
        } catch (const std::runtime_error& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(path("state") + ": " + message))
                << error.what();
        }
    }
}

TEST_F(StateFileTest, aFailedSaveIsReportedAndLeavesNoTemporaryFile)
{
    const std::string missingDir = path("no/such/dir/state");
    try {
        saveDeviceRecords(missingDir, {});
        ADD_FAILURE() << "saved into a missing directory";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  missingDir + ": cannot write the state file: No such file or directory");
    }

    // The replacement itself fails: the target is a directory.
    ASSERT_TRUE(QDir(dir.path()).mkdir("state"));
    EXPECT_THROW(saveDeviceRecords(path("state"), {}), std::runtime_error);
    // A temporary file written before the failed replacement would be listed here beside the
    // directory.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"state"});
}

// A state file in a directory others can write may be a link or a FIFO someone planted there.
TEST_F(StateFileTest, aPlantedLinkOrFifoIsNeitherFollowedNorOpened)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "planting another user's link needs root";
    writeFile("theirs", "serial=5\n");
    const QByteArray theirs = readFile("theirs");
    ASSERT_EQ(symlink(path("theirs").c_str(), path("link").c_str()), 0);
    // lchown changes the owner of the link itself, where chown would follow it to the target. The
    // group stays as it is.
    ASSERT_EQ(lchown(path("link").c_str(), 64102, gid_t(-1)), 0);
    // A plain open of a FIFO for reading waits for a writer, so a loader that tried it would hang
    // here.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    const std::pair<const char*, std::string> cases[] = {
        {"link", "cannot read the state file: Permission denied"},
        {"fifo", "cannot read the state file: it is not a regular file"},
    };
    for (const auto& [name, message] : cases) {
        try {
            loadDeviceRecords(path(name));
            ADD_FAILURE() << "read " << name;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), path(name) + ": " + message);
        }
    }
    EXPECT_THROW(saveDeviceRecords(path("link"), {}), std::runtime_error);
    // The save must neither write through the link nor put a new file in its place, so the
    // target's text and the link are both checked.
    EXPECT_EQ(readFile("theirs"), theirs);
    EXPECT_TRUE(QFileInfo(dir.filePath("link")).isSymLink());
}

} // namespace
