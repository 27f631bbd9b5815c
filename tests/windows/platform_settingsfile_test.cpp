#include "platform/Exceptions.h"
#include "platform/TIniFile.h"
#include "support/FileContent.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

const QString section = QStringLiteral("Communication");
const QString portKey = QStringLiteral("COMPortNo");

class SettingsFileTest : public ::testing::Test {
protected:
    QStringList entries() const
    {
        return QDir(directory.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    std::wstring native(const QString& name) const
    {
        return QDir::toNativeSeparators(directory.filePath(name)).toStdWString();
    }

    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("reeltally.ini"));
    TIniFile settings{path};
};

TEST_F(SettingsFileTest, aSaveReplacesTheFileAndWritesNothingIntoIt)
{
    const QByteArray before = "[Communication]\r\nCOMPortNo=5\r\n";
    store(path, before);
    // A second name of the same file sees whatever is written into it.
    ASSERT_TRUE(CreateHardLinkW(native(QStringLiteral("other.ini")).c_str(),
                                native(QStringLiteral("reeltally.ini")).c_str(), nullptr));

    settings.WriteInteger(section, portKey, 2);
    settings.WriteString(section, QStringLiteral("AutoConnect"), QStringLiteral("1"));

    EXPECT_EQ(stored(path), "[Communication]\r\nCOMPortNo=2\r\nAutoConnect=1\r\n");
    EXPECT_EQ(settings.ReadInteger(section, portKey, 7), 2);
    EXPECT_EQ(stored(directory.filePath(QStringLiteral("other.ini"))), before);
    EXPECT_EQ(entries(),
              (QStringList{QStringLiteral("other.ini"), QStringLiteral("reeltally.ini")}));
}

TEST_F(SettingsFileTest, aDirectoryReadsAsMissingAndIsNeverWritten)
{
    ASSERT_TRUE(QDir().mkdir(path));
    EXPECT_EQ(settings.ReadInteger(section, portKey, 7), 7);
    try {
        settings.WriteInteger(section, portKey, 2);
        ADD_FAILURE() << "the write did not fail";
    } catch (const EIniFileException& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Unable to write to ") + path);
    }
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(entries(), QStringList{QStringLiteral("reeltally.ini")});
}

TEST_F(SettingsFileTest, aSymbolicLinkIsNotFollowed)
{
    const QString target = directory.filePath(QStringLiteral("target.ini"));
    const QByteArray content = "[Communication]\r\nCOMPortNo=5\r\n";
    store(target, content);
    const std::wstring link = native(QStringLiteral("reeltally.ini"));
    // Wine reports a symbolic link made that is not there.
    if (!CreateSymbolicLinkW(link.c_str(), native(QStringLiteral("target.ini")).c_str(), 0) ||
        GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no symbolic links here";
    EXPECT_EQ(settings.ReadInteger(section, portKey, 7), 7);
    EXPECT_THROW(settings.WriteInteger(section, portKey, 2), EIniFileException);
    EXPECT_EQ(stored(target), content);
    EXPECT_EQ(entries(),
              (QStringList{QStringLiteral("reeltally.ini"), QStringLiteral("target.ini")}));
}

} // namespace
