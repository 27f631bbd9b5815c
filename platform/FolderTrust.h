#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Whether a Windows folder may be trusted to hold what others are to find in it, and a file in it
// to be written into, from what the system reports of them opened without following a reparse
// point there. The rules are
// apart from the system calls, so that they are tested where no reparse point and no owner can
// be made (Wine makes neither).

// FILE_ATTRIBUTE_DIRECTORY and FILE_ATTRIBUTE_REPARSE_POINT, as Windows defines them.
constexpr std::uint32_t folderAttributeDirectory = 0x10;
constexpr std::uint32_t folderAttributeReparsePoint = 0x400;

struct FolderReport {
    // The folder's own attributes.
    std::uint32_t attributes = 0;
    // The path of the opened folder as the system resolved it (GetFinalPathNameByHandle).
    std::wstring finalPath;
    // Administrators, SYSTEM or the account that asks own it.
    bool ownerTrusted = false;
};

// Why the folder that path names is refused, or nothing: it is no folder, it is a reparse point
// (a junction, a symbolic link, a mount point), a reparse point on the way makes the path lead
// elsewhere (the final path is another folder), or someone else owns it and may change its
// permissions.
std::optional<std::wstring> folderRefusal(const std::wstring& path, const FolderReport& report);

// What the system reports of a file in such a folder that an installer is to write into.
struct FileReport {
    std::uint32_t attributes = 0;
    // How many names the file has (hard links).
    std::uint32_t links = 1;
};

// Why a file in a trusted folder must not be written into in place, or nothing: it is a reparse
// point, a folder, or it has another name besides (a hard link, which someone who may create
// files in the folder may have made to a file elsewhere).
std::optional<std::wstring> fileRefusal(const FileReport& report);

// The same folder's path, whatever the spelling: without the "\\?\" prefix of a final path
// ("\\?\UNC\" becomes "\\"), with backslashes, without a trailing one (but for a drive's root),
// and in upper case, as NTFS compares names.
std::wstring comparableFolderPath(const std::wstring& path);
