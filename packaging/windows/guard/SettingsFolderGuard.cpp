// The per-machine installer's guard of the shared settings folder (reeltally-machine.wxs): a
// folder or file that an operator planted there beforehand must not turn the installer's
// permissions or writes onto anything else.
//
// Before the installer makes the folder and sets its permissions, the folder is refused when it
// is a reparse point, leads elsewhere, is no folder or is not owned by Administrators or SYSTEM;
// before Windows Installer writes presets into the settings file, the file, when there is one, is
// refused when it is no plain file of one name (a link or a hard link in its place). The
// installation then fails with the reason in its log. Each check runs twice: in the installation's
// script (deferred, as SYSTEM, right before the step it guards), where the folder is made when
// there is none, so that it is the installer's own (and closed to all others until its
// permissions are set); and in the sequence itself beforehand (immediate), because Wine 8.0
// writes the presets as its sequence reaches that step, before the script's custom actions run
// (a check in the script alone let them through a hard link).
// The system's other headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <sddl.h>
// clang-format on
#include "platform/FolderTrustWindows.h"

#include <string>

namespace {

std::wstring property(MSIHANDLE install, const wchar_t* name)
{
    DWORD length = 0;
    wchar_t none[1] = L"";
    MsiGetPropertyW(install, name, none, &length);
    std::wstring value(length + 1, L'\0');
    ++length;
    if (MsiGetPropertyW(install, name, value.data(), &length) != ERROR_SUCCESS)
        return {};
    value.resize(length);
    return value;
}

bool inScript(MSIHANDLE install)
{
    return MsiGetMode(install, MSIRUNMODE_SCHEDULED);
}

// The settings folder: handed to the script as CustomActionData, the property in the sequence.
std::wstring settingsFolder(MSIHANDLE install)
{
    return property(install, inScript(install) ? L"CustomActionData" : L"SETTINGSDIR");
}

void log(MSIHANDLE install, const std::wstring& text)
{
    const MSIHANDLE record = MsiCreateRecord(0);
    MsiRecordSetStringW(record, 0, text.c_str());
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
    MsiCloseHandle(record);
}

std::wstring withoutTrailingBackslash(std::wstring path)
{
    while (path.size() > 3 && path.ends_with(L'\\'))
        path.pop_back();
    return path;
}

// A new folder that only SYSTEM and Administrators may use until the installer gives it its
// permissions, so that nobody puts anything into it meanwhile.
bool makeFolder(const std::wstring& folder)
{
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1,
            &attributes.lpSecurityDescriptor, nullptr))
        return false;
    const bool made = CreateDirectoryW(folder.c_str(), &attributes);
    const DWORD error = GetLastError();
    LocalFree(attributes.lpSecurityDescriptor);
    SetLastError(error);
    return made;
}

} // namespace

extern "C" __declspec(dllexport) UINT __stdcall CheckSettingsFolder(MSIHANDLE install)
{
    const std::wstring folder = withoutTrailingBackslash(settingsFolder(install));
    const auto refuse = [&](const std::wstring& reason) {
        log(install, L"REELTALLY: the settings folder " + folder + L" is refused: " + reason);
        return UINT(ERROR_INSTALL_FAILURE);
    };
    if (folder.empty())
        return refuse(L"no folder was given");
    if (inScript(install) && !makeFolder(folder) && GetLastError() != ERROR_ALREADY_EXISTS)
        return refuse(L"it cannot be made (error " + std::to_wstring(GetLastError()) + L")");
    const HANDLE entry = openFolderEntry(folder);
    if (entry == INVALID_HANDLE_VALUE && !inScript(install) &&
        GetLastError() == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (entry == INVALID_HANDLE_VALUE)
        return refuse(L"it cannot be opened (error " + std::to_wstring(GetLastError()) + L")");
    const auto report = reportFolder(entry);
    CloseHandle(entry);
    if (!report)
        return refuse(L"the system tells nothing of it");
    if (const auto reason = folderRefusal(folder, *report))
        return refuse(*reason);
    log(install, L"REELTALLY: the settings folder " + folder + L" is checked");
    return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall CheckSettingsFile(MSIHANDLE install)
{
    const std::wstring file =
        withoutTrailingBackslash(settingsFolder(install)) + L"\\reeltally.ini";
    const auto refuse = [&](const std::wstring& reason) {
        log(install, L"REELTALLY: the settings file " + file + L" is refused: " + reason);
        return UINT(ERROR_INSTALL_FAILURE);
    };
    const HANDLE entry = openFolderEntry(file);
    if (entry == INVALID_HANDLE_VALUE) {
        // No file, or not even the folder yet: nothing is in the way.
        if (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)
            return ERROR_SUCCESS;
        return refuse(L"it cannot be opened (error " + std::to_wstring(GetLastError()) + L")");
    }
    const auto report = reportFile(entry);
    CloseHandle(entry);
    if (!report)
        return refuse(L"the system tells nothing of it");
    if (const auto reason = fileRefusal(*report))
        return refuse(*reason);
    return ERROR_SUCCESS;
}
