#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>

// A file reached only through symbolic links that root or the running user own. A link that
// anyone else owns may have been planted in a shared directory to turn our reads and writes onto
// a file its owner has no right to; the kernel applies the same rule to links in sticky
// world-writable directories, where it is switched on. The directory the path leads into is held
// open, so that renaming a directory or planting a link on the way afterwards redirects nothing.
// On Windows, where the folder's access list guards it, a reparse point (a symbolic link or a
// junction) as the file itself is never followed: it is no regular file.
//
// Each system has its own implementation file; the simulator uses the Linux one as well.
// Failures leave errno set.
class TrustedPath {
#ifdef _WIN32
    struct FileIdentity {
        unsigned long volume;
        unsigned long long index;
        unsigned long attributes;
    };
#endif

public:
    // path is in UTF-8. Empty when a link on the way belongs to someone else (EACCES, as the
    // kernel reports it), links nest too deep (ELOOP), a directory on the way cannot be opened,
    // or the path names a directory (EISDIR).
    static std::optional<TrustedPath> resolve(const std::string& path);

    TrustedPath(TrustedPath&& other) noexcept;
    TrustedPath& operator=(TrustedPath&&) = delete;
    ~TrustedPath();

    bool exists() const;

    // A descriptor for reading the file, or -1: ENOENT when it does not exist, EINVAL when it is
    // no regular file (a FIFO, a device or a directory is never opened).
    int openForReading() const;

    // A new file beside it, for commitReplacement() to move into its place in one step, so that
    // nothing is ever written into the file itself or into a file someone linked to it. It takes
    // the permissions of the file it replaces. The descriptor stays ours: it is closed, and the
    // new file removed unless committed, when this object goes. -1 when it cannot be created.
    int createReplacement();
    // Brings the replacement to the disk and renames it over the file. When that fails, the
    // replacement is removed and the file is as it was.
    bool commitReplacement();

private:
#ifdef _WIN32
    TrustedPath(std::wstring path, std::optional<FileIdentity> identity);
    void removeReplacement();

    std::wstring path_;
    // The file the path names when resolved; none when there was none.
    std::optional<FileIdentity> identity_;
    int replacement_ = -1;
    std::wstring replacementPath_;
#else
    TrustedPath(int directory, std::string name, int entry, const struct stat& status);
    void removeReplacement();

    int directory_ = -1;
    std::string name_;
    // The file the path names, held without opening its contents; -1 when there is none.
    int entry_ = -1;
    struct stat status_ {};
    int replacement_ = -1;
    std::string replacementName_;
#endif
};
