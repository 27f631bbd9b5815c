/*
 * Opens and configures the descriptor the simulator talks through, a new pseudo-terminal or a real
 * serial port, and publishes a link to the former. Both ways of opening wrap the new descriptor in
 * a Line before the remaining steps, so an exception on the way closes it. Both end in the same
 * raw settings. The link is put in place by a rename and taken away by its owner's destructor.
 */
#include "sim/Line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

// The default argument reads errno at the call, so a caller that makes another system call first
// has to save the code and pass it.
[[noreturn]] void failWithErrno(const std::string& what, int error = errno)
{
    throw std::runtime_error(what + ": " + std::strerror(error));
}

void makeRaw(int fd, const std::string& path)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        failWithErrno("cannot set up " + path);
    cfmakeraw(&settings);
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    settings.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With both at zero a read returns at once with what has arrived, instead of waiting for a
    // byte count or a timer.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &settings) != 0)
        failWithErrno("cannot set up " + path);
}

std::string linkTarget(const std::string& path)
{
    char target[4096];
    const ssize_t size = readlink(path.c_str(), target, sizeof target - 1);
    return size < 0 ? std::string() : std::string(target, std::size_t(size));
}

} // namespace

Line::Line(int fd, int peerKeeper, std::string path)
    : fd_(fd)
    , peerKeeper_(peerKeeper)
    , path_(std::move(path))
{
}

// The source gives up both descriptors, so its destructor closes nothing and each has one owner.
Line::Line(Line&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , peerKeeper_(std::exchange(other.peerKeeper_, -1))
    , path_(std::move(other.path_))
{
}

Line::~Line()
{
    close();
}

void Line::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (peerKeeper_ >= 0)
        ::close(peerKeeper_);
    // Marks both as closed, so the destructor can run after an explicit close() without closing a
    // number that may since belong to another file.
    fd_ = peerKeeper_ = -1;
}

Line Line::openPseudoTerminal()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0)
        failWithErrno("cannot create a pseudo-terminal");
    Line line(master, -1, "");
    if (grantpt(master) != 0 || unlockpt(master) != 0)
        failWithErrno("cannot create a pseudo-terminal");
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0)
        failWithErrno("cannot create a pseudo-terminal");
    line.path_ = name;
    line.peerKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line.peerKeeper_ < 0)
        failWithErrno("cannot open " + line.path_);
    makeRaw(line.peerKeeper_, line.path_);
    return line;
}

Line Line::openSerialPort(const std::string& device)
{
    // Without O_NONBLOCK the open could wait for a modem's carrier signal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        failWithErrno("cannot open " + device);
    Line line(fd, -1, device);
    if (!isatty(fd))
        throw std::runtime_error("cannot use " + device + ": it is not a serial port");
    if (ioctl(fd, TIOCEXCL) != 0)
        failWithErrno("cannot open " + device + " exclusively");
    makeRaw(fd, device);
    // Drops bytes that came in or were queued before the settings above took effect.
    tcflush(fd, TCIOFLUSH);
    return line;
}

PublishedLink::PublishedLink(std::string linkPath, std::string target)
    : linkPath_(std::move(linkPath))
    , target_(std::move(target))
{
    // Only a link to a pseudo-terminal, left by an earlier run or by another tool, is replaced:
    // anything else in /dev may be a device or a link the system needs.
    struct stat existing {};
    if (lstat(linkPath_.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode))
            throw std::runtime_error("cannot publish " + linkPath_ +
                                     ": a file of that name exists and is not a link");
        const std::string old = linkTarget(linkPath_);
        if (!old.starts_with("/dev/pts/"))
            throw std::runtime_error("cannot publish " + linkPath_ + ": it is a link to " + old +
                                     ", not to a pseudo-terminal");
    } else if (errno != ENOENT) {
        failWithErrno("cannot publish " + linkPath_);
    }
    // The new link is made under a name of its own beside the old one and then renamed over it, so
    // the path is not missing in between. The process id keeps two running simulators apart.
    const std::string temporary = linkPath_ + ".reeltally-sim-" + std::to_string(getpid());
    if (symlink(target_.c_str(), temporary.c_str()) != 0) {
        const bool denied = errno == EACCES || errno == EPERM;
        failWithErrno("cannot publish " + linkPath_ + (denied ? " (it needs root)" : ""));
    }
    if (rename(temporary.c_str(), linkPath_.c_str()) != 0) {
        // Saved because unlink may overwrite errno. The temporary link has to go here, as no
        // destructor runs for an object whose constructor throws.
        const int error = errno;
        unlink(temporary.c_str());
        failWithErrno("cannot publish " + linkPath_, error);
    }
}

PublishedLink::~PublishedLink()
{
    if (linkTarget(linkPath_) == target_)
        unlink(linkPath_.c_str());
}
