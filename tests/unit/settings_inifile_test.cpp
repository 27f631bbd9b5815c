#include "platform/Exceptions.h"
#include "platform/TIniFile.h"
#include "support/FileContent.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString section = QStringLiteral("Communication");
const QString portKey = QStringLiteral("COMPortNo");

// The bytes of a literal, embedded NULs included.
template <std::size_t N> QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1));
}

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("reeltally.ini"));
    TIniFile ini{path};
};

TEST(IniFileName, replacesTheExtensionOrAppendsOne)
{
    const QString folder = QDir::tempPath();
    const std::pair<const char*, const char*> cases[] = {
        {"/bin/reeltally", "/bin/reeltally.ini"},
        {"/bin/reeltally.exe", "/bin/reeltally.ini"},
        {"/reel.tally/bin/monitor.v2.bin", "/reel.tally/bin/monitor.v2.ini"},
    };
    for (const auto& [executable, expected] : cases)
        EXPECT_EQ(iniFileNameFor(folder + QString::fromLatin1(executable)),
                  folder + QString::fromLatin1(expected))
            << executable;
}

TEST_F(IniFileTest, readsIntegersInTheirFormsAndFallsBackOnAnythingElse)
{
    const std::pair<const char*, int> cases[] = {
        {"2", 2},
        {"-1", -1},
        {" 2 ", 2},
        {"$1F", 31},
        {"0x1", 1},
        {"0X1f", 31},
        {"$FFFFFFFF", -1},
        {"\"3\"", 3},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2x", 7},
        {"yes", 7},
        {"", 7},
        {"99999999999", 7},
        {"2147483648", 7},
        {"1 2", 7},
        {"0x", 7},
        {"$", 7},
    };
    for (const auto& [text, expected] : cases) {
        store(path, "[Communication]\nCOMPortNo=" + QByteArray(text) + "\n");
        EXPECT_EQ(ini.ReadInteger(section, portKey, 7), expected) << '"' << text << '"';
    }
}

TEST_F(IniFileTest, findsSectionsAndKeysWithoutRegardToCaseAndOnlyInTheirSection)
{
    store(path, "COMPortNo=9\r\n[Other]\r\nCOMPortNo=8\r\n[ communication ]\r\n  comportno = "
                "5\r\nCOMPortNo=6\r\n");
    EXPECT_EQ(ini.ReadInteger(section, portKey, 0), 5);
    EXPECT_EQ(ini.ReadInteger(section, QStringLiteral("AutoConnect"), 0), 0);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Missing"), portKey, -3), -3);
}

TEST_F(IniFileTest, readsEachTimeFromTheFile)
{
    EXPECT_EQ(ini.ReadInteger(section, portKey, 4), 4);
    store(path, "[Communication]\nCOMPortNo=1\n");
    EXPECT_EQ(ini.ReadInteger(section, portKey, 4), 1);
    store(path, "[Communication]\nCOMPortNo=3\n");
    EXPECT_EQ(ini.ReadInteger(section, portKey, 4), 3);
}

constexpr qsizetype megabyte = qsizetype(1024) * 1024;

TEST_F(IniFileTest, damagedFilesGiveDefaultsWhereNothingCanBeRead)
{
    const QByteArray hugeLine(8 * megabyte, 'A');
    QByteArray binary(3 * megabyte, '\0');
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919) % 251);
    // Brings the next line across the boundary of the reader's 64 KiB blocks.
    QByteArray padding;
    while (padding.size() < 64 * 1024 - 8)
        padding += "; padding\n";
    const std::pair<QByteArray, int> cases[] = {
        {binary, 7},
        {QByteArray(2 * megabyte, '\0'), 7},
        {"[Communication]\n" + hugeLine, 7},
        {"[Communication]\nCOMPortNo=" + hugeLine + "\n", 7},
        {"[Communication]\nCOMPortNo=1" + hugeLine + "\n", 7},
        // A damaged stretch costs only the lines it covers.
        {"[Communication]\n" + hugeLine + "\nCOMPortNo=2\n", 2},
        {bytes("\0\0\xff\n[Communication]\r\nCOMPortNo=3\r\n\0\0"), 3},
        {binary + "\n[Communication]\nCOMPortNo=4\n", 4},
        {padding + "[Communication]\nCOMPortNo=5\n", 5},
    };
    int row = 0;
    for (const auto& [content, expected] : cases) {
        store(path, content);
        EXPECT_EQ(ini.ReadInteger(section, portKey, 7), expected) << "row " << row++;
    }
}

TEST_F(IniFileTest, writingKeepsEveryOtherByteAndLine)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        // No file yet: it is created.
        {{}, "[Communication]\r\nCOMPortNo=2\r\n"},
        // The key is replaced in place; the first match of section and key counts.
        {bytes("; settings\r\n[Other]\r\nCOMPortNo=9\r\n\r\n[communication]\r\nAutoConnect=1\r\n "
               "comportNO = 0 \r\n"
               "COMPortNo=5\r\n[Last]\r\nx=\xff\0y\r\n"),
         bytes("; "
               "settings\r\n[Other]\r\nCOMPortNo=9\r\n\r\n[communication]\r\nAutoConnect="
               "1\r\nCOMPortNo=2\r\n"
               "COMPortNo=5\r\n[Last]\r\nx=\xff\0y\r\n")},
        // A new key goes after the section's last line that is not blank, in the file's line
        // ending.
        {"[Communication]\nAutoConnect=0\n; note\n\n \n[Later]\nk=v\n",
         "[Communication]\nAutoConnect=0\n; note\nCOMPortNo=2\n\n \n[Later]\nk=v\n"},
        {"[Communication]\nAutoConnect=0", "[Communication]\nAutoConnect=0\nCOMPortNo=2\n"},
        // A new section goes at the end.
        {"[Other]\nk=v", "[Other]\nk=v\n[Communication]\nCOMPortNo=2\n"},
        {"[Other]\r\nk=v\r\n", "[Other]\r\nk=v\r\n[Communication]\r\nCOMPortNo=2\r\n"},
        // The replaced line keeps its line ending, even when it has none.
        {"[Communication]\r\nCOMPortNo=0", "[Communication]\r\nCOMPortNo=2"},
    };
    int row = 0;
    for (const auto& [before, after] : cases) {
        QFile::remove(path);
        if (!before.isNull())
            store(path, before);
        ini.WriteInteger(section, portKey, 2);
        EXPECT_EQ(stored(path), after) << "row " << row++;
    }
}

TEST_F(IniFileTest, writingKeepsADamagedFileAroundTheKey)
{
    const QByteArray damaged =
        "[Communication]\nCOMPortNo=0\n" + QByteArray(megabyte / 3, 'A') + bytes("\0\n\n\xfe\xff");
    store(path, damaged);
    ini.WriteString(section, QStringLiteral("AutoConnect"), QStringLiteral("1"));
    EXPECT_TRUE(stored(path) == damaged + "\nAutoConnect=1\n");
}

} // namespace
