#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

// A file descriptor of ours (on Windows, one of the C runtime's), closed when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor)
        : descriptor_(descriptor)
    {
    }
    FileDescriptor(FileDescriptor&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    // Leaves errno as it was.
    ~FileDescriptor();

    bool isOpen() const { return descriptor_ >= 0; }
    // For a call that uses it; it stays this object's.
    int get() const { return descriptor_; }
    // False, with errno set, when the system reports a failure of the close.
    bool close();

private:
    int descriptor_ = -1;
};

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
public:
    // path is in UTF-8. Empty when a link on the way belongs to someone else (EACCES, as the
    // kernel reports it), links nest too deep (ELOOP), a directory on the way cannot be opened,
    // or the path names a directory (EISDIR).
    static std::optional<TrustedPath> resolve(const std::string& path);

    TrustedPath(TrustedPath&& other) noexcept;
    TrustedPath& operator=(TrustedPath&&) = delete;
    ~TrustedPath();

    bool exists() const;

    // The file opened for reading, or no descriptor: ENOENT when it does not exist, EINVAL when it
    // is no regular file (a FIFO, a device or a directory is never opened).
    FileDescriptor openForReading() const;

    // A new file beside it, for commitReplacement() to move into its place in one step, so that
    // nothing is ever written into the file itself or into a file someone linked to it. It takes
    // the permissions of the file it replaces. The descriptor stays this object's: it is closed,
    // and the new file removed unless committed, when this object goes. Not open when the file
    // cannot be created.
    const FileDescriptor& createReplacement();
    // Brings the replacement to the disk and renames it over the file. When that fails, the
    // replacement is removed and the file is as it was.
    bool commitReplacement();

private:
    struct System;
    explicit TrustedPath(std::unique_ptr<System> system);

    std::unique_ptr<System> system_;
};
