#include "platform/TrustedPath.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iterator>
#include <random>
#include <utility>
#include <windows.h>

namespace {

constexpr int maxNameAttempts = 100;
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring widened(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

void setErrnoFromSystem()
{
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        errno = EACCES;
        break;
    case ERROR_FILE_EXISTS:
        errno = EEXIST;
        break;
    default:
        errno = EIO;
    }
}

// The entry the path names, never what a reparse point there leads to.
HANDLE openEntry(const std::wstring& path, DWORD access)
{
    return CreateFileW(path.c_str(), access, shareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool isRegular(DWORD attributes)
{
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

} // namespace

std::optional<TrustedPath> TrustedPath::resolve(const std::string& path)
{
    std::wstring wide = widened(path);
    const HANDLE entry = openEntry(wide, FILE_READ_ATTRIBUTES);
    if (entry == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return TrustedPath(std::move(wide), std::nullopt);
        setErrnoFromSystem();
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(entry, &information);
    if (!known)
        setErrnoFromSystem();
    CloseHandle(entry);
    if (!known)
        return std::nullopt;
    const DWORD attributes = information.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        errno = EISDIR;
        return std::nullopt;
    }
    const FileIdentity identity{
        information.dwVolumeSerialNumber,
        (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
            information.nFileIndexLow,
        attributes};
    return TrustedPath(std::move(wide), identity);
}

TrustedPath::TrustedPath(std::wstring path, std::optional<FileIdentity> identity)
    : path_(std::move(path))
    , identity_(identity)
{
}

TrustedPath::TrustedPath(TrustedPath&& other) noexcept
    : path_(std::move(other.path_))
    , identity_(other.identity_)
    , replacement_(std::exchange(other.replacement_, -1))
    , replacementPath_(std::move(other.replacementPath_))
{
    other.replacementPath_.clear();
}

TrustedPath::~TrustedPath()
{
    removeReplacement();
}

bool TrustedPath::exists() const
{
    return identity_.has_value();
}

int TrustedPath::openForReading() const
{
    if (!exists()) {
        errno = ENOENT;
        return -1;
    }
    if (!isRegular(identity_->attributes)) {
        errno = EINVAL;
        return -1;
    }
    const HANDLE file = openEntry(path_, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) {
        setErrnoFromSystem();
        return -1;
    }
    // The name may have been given to another file since it was resolved: only the file that
    // was found is read.
    BY_HANDLE_FILE_INFORMATION opened{};
    if (!GetFileInformationByHandle(file, &opened) || !isRegular(opened.dwFileAttributes) ||
        opened.dwVolumeSerialNumber != identity_->volume ||
        ((static_cast<unsigned long long>(opened.nFileIndexHigh) << 32) | opened.nFileIndexLow) !=
            identity_->index) {
        CloseHandle(file);
        errno = EINVAL;
        return -1;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (descriptor < 0)
        CloseHandle(file);
    return descriptor;
}

int TrustedPath::createReplacement()
{
    removeReplacement();
    const std::size_t slash = path_.find_last_of(L"\\/");
    const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    std::random_device random;
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
        wchar_t suffix[16];
        std::swprintf(suffix, std::size(suffix), L".%08x", unsigned(random()));
        const std::wstring path =
            path_.substr(0, nameStart) + L'.' + path_.substr(nameStart) + suffix;
        // CREATE_NEW: a name someone planted, link or not, is never opened.
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
            continue;
        if (file == INVALID_HANDLE_VALUE) {
            setErrnoFromSystem();
            return -1;
        }
        replacementPath_ = path;
        replacement_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
        if (replacement_ < 0) {
            CloseHandle(file);
            removeReplacement();
        }
        return replacement_;
    }
    errno = EEXIST;
    return -1;
}

bool TrustedPath::commitReplacement()
{
    const bool synced = _commit(replacement_) == 0;
    const bool closed = _close(std::exchange(replacement_, -1)) == 0;
    if (!synced || !closed ||
        !MoveFileExW(replacementPath_.c_str(), path_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (synced && closed)
            setErrnoFromSystem();
        removeReplacement();
        return false;
    }
    replacementPath_.clear();
    return true;
}

void TrustedPath::removeReplacement()
{
    const int error = errno;
    if (replacement_ >= 0)
        _close(std::exchange(replacement_, -1));
    if (!replacementPath_.empty())
        DeleteFileW(replacementPath_.c_str());
    replacementPath_.clear();
    errno = error;
}
