#include "platform/TrustedPath.h"
#include "platform/TrustedPathFreshName.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The kernel's own limit on links followed in one path.
constexpr int maxLinks = 40;

void prependComponents(const std::string& path, std::deque<std::string>& components)
{
    std::deque<std::string> added;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            added.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    components.insert(components.begin(), added.begin(), added.end());
}

FileDescriptor openStart(const std::string& path)
{
    return FileDescriptor(
        ::open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool ownedByRootOrUs(const struct stat& status)
{
    return status.st_uid == 0 || status.st_uid == geteuid();
}

std::optional<std::string> linkTarget(int link)
{
    char target[4096];
    const ssize_t size = readlinkat(link, "", target, sizeof target);
    if (size < 0)
        return std::nullopt;
    if (std::size_t(size) == sizeof target) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    return std::string(target, std::size_t(size));
}

} // namespace

bool FileDescriptor::close()
{
    return !isOpen() || ::close(std::exchange(descriptor_, -1)) == 0;
}

struct TrustedPath::System {
    System(FileDescriptor directory, std::string name, FileDescriptor entry,
           const struct stat& status)
        : directory(std::move(directory))
        , name(std::move(name))
        , entry(std::move(entry))
        , status(status)
    {
    }
    ~System() { removeReplacement(); }
    void removeReplacement();

    FileDescriptor directory;
    std::string name;
    // The file the path names, held without opening its contents; none when there is none.
    FileDescriptor entry;
    struct stat status {};
    FileDescriptor replacement;
    std::string replacementName;
};

std::optional<TrustedPath> TrustedPath::resolve(const std::string& path)
{
    FileDescriptor directory = openStart(path);
    std::deque<std::string> components;
    prependComponents(path, components);
    int links = 0;
    while (directory.get() >= 0 && !components.empty()) {
        const std::string name = std::move(components.front());
        components.pop_front();
        FileDescriptor entry(
            openat(directory.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (entry.get() < 0) {
            if (errno == ENOENT && components.empty())
                return TrustedPath(
                    std::make_unique<System>(std::move(directory), name, FileDescriptor(), status));
            return std::nullopt;
        }
        if (fstat(entry.get(), &status) != 0)
            return std::nullopt;
        if (S_ISLNK(status.st_mode)) {
            if (!ownedByRootOrUs(status)) {
                errno = EACCES;
                return std::nullopt;
            }
            if (++links > maxLinks) {
                errno = ELOOP;
                return std::nullopt;
            }
            const auto target = linkTarget(entry.get());
            if (!target)
                return std::nullopt;
            if (target->starts_with('/'))
                directory = openStart(*target);
            prependComponents(*target, components);
        } else if (components.empty()) {
            return TrustedPath(
                std::make_unique<System>(std::move(directory), name, std::move(entry), status));
        } else if (S_ISDIR(status.st_mode)) {
            directory = std::move(entry);
        } else {
            errno = ENOTDIR;
            return std::nullopt;
        }
    }
    // Nothing is left to name a file: the path names a directory.
    if (directory.get() >= 0)
        errno = EISDIR;
    return std::nullopt;
}

TrustedPath::TrustedPath(std::unique_ptr<System> system)
    : system_(std::move(system))
{
}

TrustedPath::TrustedPath(TrustedPath&& other) noexcept = default;

TrustedPath::~TrustedPath() = default;

bool TrustedPath::exists() const
{
    return system_->entry.isOpen();
}

FileDescriptor TrustedPath::openForReading() const
{
    if (!exists()) {
        errno = ENOENT;
        return {};
    }
    if (!S_ISREG(system_->status.st_mode)) {
        errno = EINVAL;
        return {};
    }
    // The name may have been given to another file since it was resolved: only the file that
    // was found is read.
    FileDescriptor file(openat(system_->directory.get(), system_->name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!file.isOpen() || fstat(file.get(), &opened) != 0)
        return {};
    if (opened.st_dev != system_->status.st_dev || opened.st_ino != system_->status.st_ino) {
        errno = EINVAL;
        return {};
    }
    return file;
}

const FileDescriptor& TrustedPath::createReplacement()
{
    System& system = *system_;
    system.removeReplacement();
    makeUnderFreshName(system.name, [&](const std::string& name) {
        // O_EXCL: a name someone planted, link or not, is never opened.
        system.replacement =
            FileDescriptor(openat(system.directory.get(), name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!system.replacement.isOpen())
            return errno == EEXIST ? FreshNameAttempt::Taken : FreshNameAttempt::Failed;
        system.replacementName = name;
        if (exists() && fchmod(system.replacement.get(), system.status.st_mode & 0777) != 0)
            system.removeReplacement();
        return FreshNameAttempt::Made;
    });
    return system.replacement;
}

bool TrustedPath::commitReplacement()
{
    System& system = *system_;
    const bool synced = fsync(system.replacement.get()) == 0;
    const bool closed = system.replacement.close();
    if (!synced || !closed ||
        renameat(system.directory.get(), system.replacementName.c_str(), system.directory.get(),
                 system.name.c_str()) != 0) {
        system.removeReplacement();
        return false;
    }
    system.replacementName.clear();
    return true;
}

void TrustedPath::System::removeReplacement()
{
    const int error = errno;
    replacement.close();
    if (!replacementName.empty())
        unlinkat(directory.get(), replacementName.c_str(), 0);
    replacementName.clear();
    errno = error;
}
