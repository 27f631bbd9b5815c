#pragma once

#include "platform/FolderTrust.h"

#include <windows.h>

// The folder or file that the path names itself, never what a reparse point there leads to,
// open for its attributes and its owner, and shared so that nobody renames or removes it while
// it is open. INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE openFolderEntry(const std::wstring& path);

// What the system reports of the folder that openFolderEntry opened; nothing when it reports
// nothing. An owner it cannot tell counts as untrusted.
std::optional<FolderReport> reportFolder(HANDLE folder);

// What the system reports of the file that openFolderEntry opened; nothing when it reports
// nothing.
std::optional<FileReport> reportFile(HANDLE file);
