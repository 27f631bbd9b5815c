#include "platform/FolderTrustWindows.h"

#include <aclapi.h>
#include <vector>

namespace {

bool isAccount(PSID owner, WELL_KNOWN_SID_TYPE account)
{
    return IsWellKnownSid(owner, account);
}

// The account that this process runs as: SYSTEM in an installer's elevated part.
bool isOwnAccount(PSID owner)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool known = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    return known && EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
}

} // namespace

HANDLE openFolderEntry(const std::wstring& path)
{
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::optional<FolderReport> reportFolder(HANDLE folder)
{
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(folder, FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    FolderReport report;
    report.attributes = basic.FileAttributes;
    const DWORD length = GetFinalPathNameByHandleW(folder, nullptr, 0, VOLUME_NAME_DOS);
    if (length == 0)
        return std::nullopt;
    report.finalPath.resize(length);
    const DWORD written =
        GetFinalPathNameByHandleW(folder, report.finalPath.data(), length, VOLUME_NAME_DOS);
    if (written == 0 || written >= length)
        return std::nullopt;
    report.finalPath.resize(written);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) == ERROR_SUCCESS) {
        report.ownerTrusted = isAccount(owner, WinBuiltinAdministratorsSid) ||
                              isAccount(owner, WinLocalSystemSid) || isOwnAccount(owner);
        LocalFree(descriptor);
    }
    return report;
}

std::optional<FileReport> reportFile(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information))
        return std::nullopt;
    return FileReport{information.dwFileAttributes, information.nNumberOfLinks};
}
