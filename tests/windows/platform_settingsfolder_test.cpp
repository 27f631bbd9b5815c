#include "platform/TIniFile.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// The per-machine installer's record of its folders (HKLM\SOFTWARE\REELTALLY\Installer), as the
// test sets it; removed again afterwards.
class InstallerRecord : public ::testing::Test {
protected:
    ~InstallerRecord() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\REELTALLY"); }

    static void record(const wchar_t* name, const std::wstring& folder)
    {
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\REELTALLY\\Installer", name,
                                  REG_SZ, folder.c_str(),
                                  DWORD((folder.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
};

TEST_F(InstallerRecord, givesTheSharedFolderToTheInstalledProgramAloneAndTheFileBesideToOthers)
{
    const QString beside = QStringLiteral("C:/Users/operator/reeltally/reeltally.ini");
    const QString besideProgram = QStringLiteral("C:/Users/operator/reeltally/reeltally.exe");
    const QString installed = QStringLiteral("C:/Program Files/REELTALLY/reeltally.exe");
    EXPECT_EQ(iniFileNameFor(besideProgram), beside) << "nothing installed";
    EXPECT_EQ(iniFileNameFor(installed), QStringLiteral("C:/Program Files/REELTALLY/reeltally.ini"))
        << "nothing installed";

    record(L"ProgramFolder", L"C:\\Program Files\\REELTALLY\\");
    EXPECT_EQ(iniFileNameFor(installed), QStringLiteral("C:/Program Files/REELTALLY/reeltally.ini"))
        << "no settings folder recorded";

    record(L"SettingsFolder", L"C:\\ProgramData\\REELTALLY\\");
    const QString shared = QStringLiteral("C:/ProgramData/REELTALLY/reeltally.ini");
    const std::pair<const char*, QString> programs[] = {
        {"C:/Program Files/REELTALLY/reeltally.exe", shared},
        {"c:/program files/reeltally/reeltally.exe", shared},
        {"C:/Program Files/REELTALLY2/reeltally.exe",
         QStringLiteral("C:/Program Files/REELTALLY2/reeltally.ini")},
        {"C:/Program Files/REELTALLY/bin/reeltally.exe",
         QStringLiteral("C:/Program Files/REELTALLY/bin/reeltally.ini")},
        {"C:/Users/operator/reeltally/reeltally.exe", beside},
    };
    for (const auto& [program, expected] : programs)
        EXPECT_EQ(iniFileNameFor(QString::fromLatin1(program)), expected) << program;
}

} // namespace
