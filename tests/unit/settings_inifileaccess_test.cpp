#include "platform/Exceptions.h"
#include "platform/TIniFile.h"
#include "support/FileAccess.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const QString section = QStringLiteral("Communication");
const QString portKey = QStringLiteral("COMPortNo");

class IniFileAccessTest : public ::testing::Test {
protected:
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("reeltally.ini"));
    TIniFile ini{path};
};

TEST_F(IniFileAccessTest, writingThroughALinkWritesItsTargetAndKeepsTheLink)
{
    QTemporaryDir elsewhere;
    for (const bool targetExists : {true, false}) {
        const QString target = elsewhere.filePath(targetExists ? QStringLiteral("kept.ini")
                                                               : QStringLiteral("new.ini"));
        if (targetExists)
            store(target, "[Other]\nk=v\n");
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(target, path));
        ini.WriteInteger(section, portKey, 2);
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), target);
        EXPECT_EQ(stored(target), targetExists ? "[Other]\nk=v\n[Communication]\nCOMPortNo=2\n"
                                               : "[Communication]\r\nCOMPortNo=2\r\n");
    }
}

TEST_F(IniFileAccessTest, aFailedWriteNamesTheFileAndLeavesItAsItWas)
{
    store(path, "[Communication]\r\nCOMPortNo=1\r\n");
    QFile::setPermissions(directory.path(), QFile::ReadOwner | QFile::ExeOwner);
    {
        ObeyFilePermissions obey;
        try {
            ini.WriteInteger(section, portKey, 2);
            ADD_FAILURE() << "the write did not fail";
        } catch (const EIniFileException& error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Unable to write to ") + path);
        }
    }
    QFile::setPermissions(directory.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(stored(path), "[Communication]\r\nCOMPortNo=1\r\n");
    EXPECT_EQ(directory.path(), QFileInfo(path).absolutePath());
    EXPECT_EQ(QDir(directory.path()).entryList(QDir::Files).size(), 1);
}

// The descriptors that reads and writes open are closed again, whether they succeed or fail.
TEST_F(IniFileAccessTest, readsAndWritesLeaveNoDescriptorOpen)
{
    const auto openDescriptors = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    };
    const qsizetype before = openDescriptors();
    ini.ReadInteger(section, portKey, -1);
    ini.WriteInteger(section, portKey, 2);
    ini.WriteInteger(section, portKey, 3);
    EXPECT_EQ(ini.ReadInteger(section, portKey, -1), 3);
    QFile::setPermissions(directory.path(), QFile::ReadOwner | QFile::ExeOwner);
    {
        ObeyFilePermissions obey;
        EXPECT_THROW(ini.WriteInteger(section, portKey, 4), EIniFileException);
    }
    QFile::setPermissions(directory.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(IniFileAccessTest, aFileThatCannotBeReadGivesDefaultsAndIsNotOverwritten)
{
    store(path, "[Communication]\r\nCOMPortNo=1\r\n");
    QFile::setPermissions(path, QFile::WriteOwner);
    {
        ObeyFilePermissions obey;
        EXPECT_EQ(ini.ReadInteger(section, portKey, 7), 7);
        EXPECT_THROW(ini.WriteInteger(section, portKey, 2), EIniFileException);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(stored(path), "[Communication]\r\nCOMPortNo=1\r\n");
}

// Operators share the station's settings in a directory that all of them may write, so any of
// them may have put anything under its name. Root runs the same program, so the tests plant what
// an operator would, and take on operators' ids, as root does in CI.
constexpr uid_t root = 0;
constexpr uid_t anOperator = 64101;
constexpr uid_t anotherOperator = 64102;
constexpr gid_t stationGroup = 64100;

// The names in a directory, hidden ones included: a failed save leaves none behind.
QStringList entries(const QString& directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot);
}

void giveTo(const QString& path, uid_t owner, gid_t group = gid_t(-1))
{
    ASSERT_EQ(lchown(QFile::encodeName(path).constData(), owner, group), 0);
}

class SharedSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "planting other users' files needs root";
    }
};

struct PlantedLink {
    uid_t runner;
    uid_t owner;
    // The link is a directory on the way to the settings file, not the file's own name.
    bool onTheWay;
    bool targetExists;
};

std::ostream& operator<<(std::ostream& out, const PlantedLink& link)
{
    return out << "run by " << link.runner << ", link owned by " << link.owner
               << (link.onTheWay ? " on the way" : " as the file")
               << (link.targetExists ? "" : ", its target missing");
}

// A shared directory in which the settings file is reached through the link, into a private
// directory of the runner's with the runner's own private settings file.
void checkLinkRule(const PlantedLink& link)
{
    const QByteArray kept = "[Communication]\nCOMPortNo=5\n";
    QTemporaryDir scratch;
    const QString shared = scratch.filePath(QStringLiteral("shared"));
    const QString elsewhere = scratch.filePath(QStringLiteral("private"));
    ASSERT_TRUE(QDir().mkdir(shared) && QDir().mkdir(elsewhere));
    const QString target = elsewhere + QStringLiteral("/reeltally.ini");
    QString path = shared + QStringLiteral("/reeltally.ini");
    if (link.onTheWay) {
        plantLink(elsewhere, shared + QStringLiteral("/station"), link.owner);
        path = shared + QStringLiteral("/station/reeltally.ini");
    } else {
        plantLink(target, path, link.owner);
    }
    if (link.targetExists) {
        store(target, kept);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        giveTo(target, link.runner);
    }
    for (const QString& directory : {scratch.path(), shared, elsewhere})
        giveTo(directory, link.runner);
    const QStringList before = entries(shared) + entries(elsewhere);

    const bool followed = link.owner == root || link.owner == link.runner;
    RunningAs running(link.runner, link.runner == root ? 0 : stationGroup);
    TIniFile settings(path);
    EXPECT_EQ(settings.ReadInteger(section, portKey, 7), followed && link.targetExists ? 5 : 7)
        << link;
    if (followed) {
        EXPECT_NO_THROW(settings.WriteInteger(section, portKey, 2)) << link;
        EXPECT_TRUE(stored(target).contains("COMPortNo=2")) << link;
        return;
    }
    try {
        settings.WriteInteger(section, portKey, 2);
        ADD_FAILURE() << "written through the link: " << link;
    } catch (const EIniFileException& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Unable to write to ") + path);
    }
    EXPECT_EQ(stored(target), link.targetExists ? kept : QByteArray()) << link;
    EXPECT_EQ(entries(shared) + entries(elsewhere), before) << link;
}

TEST_F(SharedSettingsTest, linksAreFollowedOnlyWhenRootOrTheRunningUserOwnsThem)
{
    for (const uid_t runner : {root, anOperator}) {
        for (const uid_t owner : {root, anOperator, anotherOperator}) {
            for (const bool onTheWay : {false, true}) {
                for (const bool targetExists : {true, false})
                    checkLinkRule({runner, owner, onTheWay, targetExists});
            }
        }
    }
}

TEST_F(SharedSettingsTest, whatIsNoRegularFileReadsAsMissingAndIsNeverWritten)
{
    enum class Kind { Fifo, Directory, Device };
    for (const Kind kind : {Kind::Fifo, Kind::Directory, Kind::Device}) {
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("reeltally.ini"));
        const QByteArray name = QFile::encodeName(path);
        if (kind == Kind::Fifo)
            ASSERT_EQ(mkfifo(name.constData(), 0664), 0);
        else if (kind == Kind::Directory)
            ASSERT_TRUE(QDir().mkdir(path));
        else {
            // A null device of its own: a fault that replaced it must not replace the system's.
            const QString device = scratch.filePath(QStringLiteral("null"));
            ASSERT_EQ(mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)),
                      0);
            plantLink(device, path, root);
        }
        const QStringList before = entries(scratch.path());
        struct stat planted {};
        ASSERT_EQ(stat(name.constData(), &planted), 0);

        TIniFile settings(path);
        // Opening a FIFO to read waits for a writer: a read that opened it would hang.
        auto read = std::async(std::launch::async,
                               [&settings] { return settings.ReadInteger(section, portKey, 7); });
        if (read.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
            QFile writer(path);
            writer.open(QIODevice::WriteOnly);
            FAIL() << "the read opened the FIFO";
        }
        EXPECT_EQ(read.get(), 7) << int(kind);
        EXPECT_THROW(settings.WriteInteger(section, portKey, 2), EIniFileException) << int(kind);

        struct stat after {};
        ASSERT_EQ(stat(name.constData(), &after), 0);
        EXPECT_EQ(after.st_ino, planted.st_ino) << int(kind);
        EXPECT_EQ(entries(scratch.path()), before) << int(kind);
    }
}

TEST_F(SharedSettingsTest, aPlantedHardLinkIsReplacedAndItsFileNotWritten)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("reeltally.ini"));
    const QString theirs = scratch.filePath(QStringLiteral("theirs.ini"));
    const QByteArray content = "[Communication]\nCOMPortNo=5\n";
    store(theirs, content);
    giveTo(theirs, anotherOperator);
    ASSERT_EQ(link(QFile::encodeName(theirs).constData(), QFile::encodeName(path).constData()), 0);

    TIniFile settings(path);
    settings.WriteInteger(section, portKey, 2);

    EXPECT_EQ(stored(theirs), content);
    EXPECT_EQ(stored(path), "[Communication]\nCOMPortNo=2\n");
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(theirs).constData(), &status), 0);
    EXPECT_EQ(status.st_nlink, 1u);
    EXPECT_EQ(status.st_uid, anotherOperator);
}

TEST_F(SharedSettingsTest, twoOperatorsSaveInTurnAndTheFileStaysGroupWritable)
{
    // The station's directory and file as the package makes them.
    QTemporaryDir scratch;
    const QString station = scratch.filePath(QStringLiteral("station"));
    ASSERT_TRUE(QDir().mkdir(station));
    giveTo(station, root, stationGroup);
    ASSERT_EQ(chmod(QFile::encodeName(station).constData(), 02775), 0);
    const QString path = station + QStringLiteral("/reeltally.ini");
    store(path, {});
    giveTo(path, root, stationGroup);
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0664), 0);
    giveTo(scratch.path(), anOperator);
    ASSERT_EQ(chmod(QFile::encodeName(scratch.path()).constData(), 0755), 0);

    TIniFile settings(path);
    {
        RunningAs first(anOperator, stationGroup);
        settings.WriteInteger(section, portKey, 3);
    }
    {
        RunningAs second(anotherOperator, stationGroup);
        EXPECT_EQ(settings.ReadInteger(section, portKey, 7), 3);
        settings.WriteString(section, QStringLiteral("AutoConnect"), QStringLiteral("1"));
    }
    {
        RunningAs first(anOperator, stationGroup);
        settings.WriteInteger(section, portKey, 4);
    }
    EXPECT_EQ(stored(path), "[Communication]\r\nCOMPortNo=4\r\nAutoConnect=1\r\n");
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0664u);
    EXPECT_EQ(status.st_gid, stationGroup);
    EXPECT_EQ(entries(station), QStringList{QStringLiteral("reeltally.ini")});
}

} // namespace
