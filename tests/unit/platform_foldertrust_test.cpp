#include "platform/FolderTrust.h"

#include <gtest/gtest.h>
#include <tuple>

namespace {

constexpr std::uint32_t plainFolder = folderAttributeDirectory;
const std::wstring shared = L"C:\\ProgramData\\REELTALLY";

struct FolderCase {
    const char* what;
    std::uint32_t attributes;
    const wchar_t* finalPath;
    bool ownerTrusted;
    // The start of the reason; empty when the folder is taken.
    const wchar_t* refusal;
};

// What Windows reports of planted and genuine folders, as the installer's guard sees them.
TEST(FolderTrust, takesOnlyAPlainFolderThatThePathReachesAndTrustedAccountsOwn)
{
    const FolderCase cases[] = {
        {"a folder the installer made", plainFolder, L"\\\\?\\C:\\ProgramData\\REELTALLY", true,
         L""},
        {"the same, spelt in another case with a trailing backslash", plainFolder,
         L"\\\\?\\c:\\programdata\\reeltally\\", true, L""},
        {"a junction", plainFolder | folderAttributeReparsePoint,
         L"\\\\?\\C:\\ProgramData\\REELTALLY", true, L"it is a junction"},
        {"a symbolic link to a file", folderAttributeReparsePoint, L"\\\\?\\C:\\Windows\\win.ini",
         true, L"it is a junction"},
        {"a file", 0x20, L"\\\\?\\C:\\ProgramData\\REELTALLY", true, L"it is no folder"},
        {"a folder reached through a junction above it", plainFolder,
         L"\\\\?\\C:\\Windows\\System32\\REELTALLY", true,
         L"a junction or symbolic link on the way leads it to "
         L"\\\\?\\C:\\Windows\\System32\\REELTALLY"},
        {"a folder on a share behind a link", plainFolder, L"\\\\?\\UNC\\server\\share\\REELTALLY",
         true, L"a junction or symbolic link on the way"},
        {"a folder an operator made", plainFolder, L"\\\\?\\C:\\ProgramData\\REELTALLY", false,
         L"it is owned by someone other than Administrators or SYSTEM"},
    };
    for (const auto& [what, attributes, finalPath, ownerTrusted, refusal] : cases) {
        const auto reason =
            folderRefusal(shared, FolderReport{attributes, finalPath, ownerTrusted});
        if (*refusal == L'\0')
            EXPECT_FALSE(reason) << what;
        else
            EXPECT_TRUE(reason && reason->starts_with(refusal)) << what;
    }
}

TEST(FolderTrust, writesOnlyIntoAPlainFileOfOneName)
{
    const std::tuple<const char*, FileReport, const wchar_t*> cases[] = {
        {"the settings file", {0x20, 1}, L""},
        {"a symbolic link in its place",
         {0x20 | folderAttributeReparsePoint, 1},
         L"it is a symbolic link"},
        {"a folder in its place", {folderAttributeDirectory, 1}, L"it is a folder"},
        {"a hard link to a file elsewhere", {0x20, 2}, L"it has another name besides"},
    };
    for (const auto& [what, report, refusal] : cases) {
        const auto reason = fileRefusal(report);
        if (*refusal == L'\0')
            EXPECT_FALSE(reason) << what;
        else
            EXPECT_TRUE(reason && reason->starts_with(refusal)) << what;
    }
}

TEST(FolderTrust, comparesPathsAsTheSameFolderWhateverTheSpelling)
{
    const std::pair<const wchar_t*, const wchar_t*> same[] = {
        {L"\\\\?\\C:\\ProgramData\\REELTALLY", L"C:/ProgramData/REELTALLY/"},
        {L"\\\\?\\UNC\\server\\share\\REELTALLY", L"\\\\server\\share\\reeltally"},
        {L"\\\\?\\C:\\", L"C:\\"},
    };
    for (const auto& [one, other] : same)
        EXPECT_EQ(comparableFolderPath(one), comparableFolderPath(other));
    EXPECT_NE(comparableFolderPath(L"C:\\ProgramData\\REELTALLY"),
              comparableFolderPath(L"C:\\ProgramData\\REELTALLY2"));
    EXPECT_NE(comparableFolderPath(L"\\\\?\\D:\\ProgramData\\REELTALLY"),
              comparableFolderPath(L"C:\\ProgramData\\REELTALLY"));
}

} // namespace
