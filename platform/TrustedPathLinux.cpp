#include "platform/TrustedPath.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <utility>

namespace {

// The kernel's own limit on links followed in one path.
constexpr int maxLinks = 40;
constexpr int maxNameAttempts = 100;

class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : fd_(fd)
    {
    }
    Descriptor(Descriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor()
    {
        if (fd_ >= 0) {
            const int error = errno;
            ::close(fd_);
            errno = error;
        }
    }

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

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

Descriptor openStart(const std::string& path)
{
    return Descriptor(::open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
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

std::optional<TrustedPath> TrustedPath::resolve(const std::string& path)
{
    Descriptor directory = openStart(path);
    std::deque<std::string> components;
    prependComponents(path, components);
    int links = 0;
    while (directory.get() >= 0 && !components.empty()) {
        const std::string name = std::move(components.front());
        components.pop_front();
        Descriptor entry(openat(directory.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (entry.get() < 0) {
            if (errno == ENOENT && components.empty())
                return TrustedPath(directory.release(), name, -1, status);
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
            return TrustedPath(directory.release(), name, entry.release(), status);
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

TrustedPath::TrustedPath(int directory, std::string name, int entry, const struct stat& status)
    : directory_(directory)
    , name_(std::move(name))
    , entry_(entry)
    , status_(status)
{
}

TrustedPath::TrustedPath(TrustedPath&& other) noexcept
    : directory_(std::exchange(other.directory_, -1))
    , name_(std::move(other.name_))
    , entry_(std::exchange(other.entry_, -1))
    , status_(other.status_)
    , replacement_(std::exchange(other.replacement_, -1))
    , replacementName_(std::move(other.replacementName_))
{
    other.replacementName_.clear();
}

TrustedPath::~TrustedPath()
{
    removeReplacement();
    if (entry_ >= 0)
        ::close(entry_);
    if (directory_ >= 0)
        ::close(directory_);
}

bool TrustedPath::exists() const
{
    return entry_ >= 0;
}

int TrustedPath::openForReading() const
{
    if (!exists()) {
        errno = ENOENT;
        return -1;
    }
    if (!S_ISREG(status_.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // The name may have been given to another file since it was resolved: only the file that
    // was found is read.
    Descriptor file(
        openat(directory_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (file.get() < 0 || fstat(file.get(), &opened) != 0)
        return -1;
    if (opened.st_dev != status_.st_dev || opened.st_ino != status_.st_ino) {
        errno = EINVAL;
        return -1;
    }
    return file.release();
}

int TrustedPath::createReplacement()
{
    removeReplacement();
    std::random_device random;
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", unsigned(random()));
        const std::string name = '.' + name_ + suffix;
        // O_EXCL: a name someone planted, link or not, is never opened.
        replacement_ = openat(directory_, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (replacement_ < 0 && errno == EEXIST)
            continue;
        if (replacement_ < 0)
            return -1;
        replacementName_ = name;
        if (exists() && fchmod(replacement_, status_.st_mode & 0777) != 0) {
            removeReplacement();
            return -1;
        }
        return replacement_;
    }
    return -1;
}

bool TrustedPath::commitReplacement()
{
    const bool synced = fsync(replacement_) == 0;
    const bool closed = ::close(std::exchange(replacement_, -1)) == 0;
    if (!synced || !closed ||
        renameat(directory_, replacementName_.c_str(), directory_, name_.c_str()) != 0) {
        removeReplacement();
        return false;
    }
    replacementName_.clear();
    return true;
}

void TrustedPath::removeReplacement()
{
    const int error = errno;
    if (replacement_ >= 0)
        ::close(std::exchange(replacement_, -1));
    if (!replacementName_.empty())
        unlinkat(directory_, replacementName_.c_str(), 0);
    replacementName_.clear();
    errno = error;
}
