#pragma once

// The controller's end of a pseudo-terminal writes as a transmitter does: it never waits long for
// the far end. A program that does not read its port (or has closed it) leaves the line full, and
// what finds no room is lost, as bytes are that overrun a receiver nobody reads. Used by the
// suites' pseudo-terminal on Linux and by the Windows suites' line relay.

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <poll.h>
#include <unistd.h>

class LineTransmitter {
public:
    // The longest a write waits for room in a line that took the write before it.
    static constexpr std::chrono::milliseconds roomWait{50};

    // master: a pseudo-terminal's master side, opened non-blocking.
    explicit LineTransmitter(int master)
        : master_(master)
    {
    }

    // Writes the bytes; returns how many were lost, or -1 when the line is broken.
    long send(const char* bytes, std::size_t size)
    {
        const auto end = std::chrono::steady_clock::now() + roomWait;
        while (size > 0) {
            const ssize_t n = ::write(master_, bytes, size);
            if (n > 0) {
                bytes += n;
                size -= std::size_t(n);
                overrun_ = false;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN)
                return -1;
            // Full: a line that lost bytes before and still has no room loses these at once, so
            // a writer at the line's rate does not fall behind while the far end reads nothing.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd fd{master_, POLLOUT, 0};
            if (overrun_ || left.count() <= 0 || ::poll(&fd, 1, int(left.count())) <= 0) {
                overrun_ = true;
                return long(size);
            }
        }
        return 0;
    }

private:
    int master_;
    bool overrun_ = false;
};
