#include "platform/FolderTrust.h"

#include <algorithm>
#include <cwctype>

std::wstring comparableFolderPath(const std::wstring& path)
{
    std::wstring comparable = path;
    std::replace(comparable.begin(), comparable.end(), L'/', L'\\');
    if (comparable.starts_with(L"\\\\?\\UNC\\"))
        comparable = L"\\\\" + comparable.substr(8);
    else if (comparable.starts_with(L"\\\\?\\"))
        comparable.erase(0, 4);
    while (comparable.size() > 3 && comparable.ends_with(L'\\'))
        comparable.pop_back();
    std::transform(comparable.begin(), comparable.end(), comparable.begin(),
                   [](wchar_t character) { return wchar_t(std::towupper(wint_t(character))); });
    return comparable;
}

std::optional<std::wstring> folderRefusal(const std::wstring& path, const FolderReport& report)
{
    if (report.attributes & folderAttributeReparsePoint)
        return L"it is a junction, a symbolic link or another reparse point";
    if (!(report.attributes & folderAttributeDirectory))
        return L"it is no folder";
    if (comparableFolderPath(report.finalPath) != comparableFolderPath(path))
        return L"a junction or symbolic link on the way leads it to " + report.finalPath;
    if (!report.ownerTrusted)
        return L"it is owned by someone other than Administrators or SYSTEM";
    return std::nullopt;
}

std::optional<std::wstring> fileRefusal(const FileReport& report)
{
    if (report.attributes & folderAttributeReparsePoint)
        return L"it is a symbolic link or another reparse point";
    if (report.attributes & folderAttributeDirectory)
        return L"it is a folder";
    if (report.links != 1)
        return L"it has another name besides (a hard link)";
    return std::nullopt;
}
