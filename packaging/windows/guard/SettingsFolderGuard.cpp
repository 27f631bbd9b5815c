// The per-machine installer's guard of the shared settings folder (reeltally-machine.wxs). It
// runs in the installation's elevated part, as SYSTEM, before the installer makes the folder and
// sets its permissions: a folder that an operator planted there beforehand must not turn those
// onto anything else. It makes the folder when there is none, so that the folder is its own, and
// refuses one that is a reparse point, leads elsewhere or is not owned by Administrators or
// SYSTEM; the installation then fails with the reason in its log.
// The system's other headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <msi.h>
#include <msiquery.h>
// clang-format on
#include "platform/FolderTrustWindows.h"

#include <string>

namespace {

// The folder's path, which the installer hands to its elevated part as CustomActionData.
std::wstring actionData(MSIHANDLE install)
{
    DWORD length = 0;
    wchar_t none[1] = L"";
    MsiGetPropertyW(install, L"CustomActionData", none, &length);
    std::wstring value(length + 1, L'\0');
    ++length;
    if (MsiGetPropertyW(install, L"CustomActionData", value.data(), &length) != ERROR_SUCCESS)
        return {};
    value.resize(length);
    return value;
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

} // namespace

extern "C" __declspec(dllexport) UINT __stdcall CheckSettingsFolder(MSIHANDLE install)
{
    const std::wstring folder = withoutTrailingBackslash(actionData(install));
    const auto refuse = [&](const std::wstring& reason) {
        log(install, L"REELTALLY: the settings folder " + folder + L" is refused: " + reason);
        return UINT(ERROR_INSTALL_FAILURE);
    };
    if (folder.empty())
        return refuse(L"no folder was given");
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return refuse(L"it cannot be made (error " + std::to_wstring(GetLastError()) + L")");
    const HANDLE entry = openFolderEntry(folder);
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
