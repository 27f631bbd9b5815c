#include "platform/TrustedPath.h"
#include "platform/TrustedPathFreshName.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <utility>
#include <windows.h>

namespace {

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

bool FileDescriptor::close()
{
    return !isOpen() || _close(std::exchange(descriptor_, -1)) == 0;
}

struct TrustedPath::System {
    struct FileIdentity {
        DWORD volume;
        unsigned long long index;
        DWORD attributes;
    };

    System(std::wstring path, std::optional<FileIdentity> identity)
        : path(std::move(path))
        , identity(identity)
    {
    }
    ~System() { removeReplacement(); }
    void removeReplacement();

    std::wstring path;
    // The file the path names when resolved; none when there was none.
    std::optional<FileIdentity> identity;
    FileDescriptor replacement;
    std::wstring replacementPath;
};

std::optional<TrustedPath> TrustedPath::resolve(const std::string& path)
{
    std::wstring wide = widened(path);
    const HANDLE entry = openEntry(wide, FILE_READ_ATTRIBUTES);
    if (entry == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return TrustedPath(std::make_unique<System>(std::move(wide), std::nullopt));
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
    const System::FileIdentity identity{
        information.dwVolumeSerialNumber,
        (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
            information.nFileIndexLow,
        attributes};
    return TrustedPath(std::make_unique<System>(std::move(wide), identity));
}

TrustedPath::TrustedPath(std::unique_ptr<System> system)
    : system_(std::move(system))
{
}

TrustedPath::TrustedPath(TrustedPath&& other) noexcept = default;

TrustedPath::~TrustedPath() = default;

bool TrustedPath::exists() const
{
    return system_->identity.has_value();
}

FileDescriptor TrustedPath::openForReading() const
{
    const System& system = *system_;
    if (!exists()) {
        errno = ENOENT;
        return {};
    }
    if (!isRegular(system.identity->attributes)) {
        errno = EINVAL;
        return {};
    }
    const HANDLE file = openEntry(system.path, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) {
        setErrnoFromSystem();
        return {};
    }
    // The name may have been given to another file since it was resolved: only the file that
    // was found is read.
    BY_HANDLE_FILE_INFORMATION opened{};
    if (!GetFileInformationByHandle(file, &opened) || !isRegular(opened.dwFileAttributes) ||
        opened.dwVolumeSerialNumber != system.identity->volume ||
        ((static_cast<unsigned long long>(opened.nFileIndexHigh) << 32) | opened.nFileIndexLow) !=
            system.identity->index) {
        CloseHandle(file);
        errno = EINVAL;
        return {};
    }
    FileDescriptor descriptor(
        _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY));
    if (!descriptor.isOpen())
        CloseHandle(file);
    return descriptor;
}

const FileDescriptor& TrustedPath::createReplacement()
{
    System& system = *system_;
    system.removeReplacement();
    const std::size_t slash = system.path.find_last_of(L"\\/");
    const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    makeUnderFreshName(system.path.substr(nameStart), [&](const std::wstring& name) {
        const std::wstring path = system.path.substr(0, nameStart) + name;
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                return FreshNameAttempt::Taken;
            setErrnoFromSystem();
            return FreshNameAttempt::Failed;
        }
        system.replacementPath = path;
        system.replacement = FileDescriptor(
            _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY));
        if (!system.replacement.isOpen()) {
            CloseHandle(file);
            system.removeReplacement();
        }
        return FreshNameAttempt::Made;
    });
    return system.replacement;
}

bool TrustedPath::commitReplacement()
{
    System& system = *system_;
    const bool synced = _commit(system.replacement.get()) == 0;
    const bool closed = system.replacement.close();
    if (!synced || !closed ||
        !MoveFileExW(system.replacementPath.c_str(), system.path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (synced && closed)
            setErrnoFromSystem();
        system.removeReplacement();
        return false;
    }
    system.replacementPath.clear();
    return true;
}

void TrustedPath::System::removeReplacement()
{
    const int error = errno;
    replacement.close();
    if (!replacementPath.empty())
        DeleteFileW(replacementPath.c_str());
    replacementPath.clear();
    errno = error;
}
