#pragma once

#include <string>

// The controller's end of the serial line: a descriptor read and written without blocking.
// Failures throw std::runtime_error naming the device and the reason.
class Line {
public:
    // A new pseudo-terminal in raw mode; the monitor opens path(). The simulator holds the
    // monitor's side open as well, so that the line stays up, and reading it never fails or
    // spins, while no monitor is connected.
    static Line openPseudoTerminal();
    // A real serial port at 9600 baud, 8N1, raw, no flow control, opened exclusively.
    static Line openSerialPort(const std::string& device);

    Line(Line&& other) noexcept;
    Line& operator=(Line&&) = delete;
    ~Line();

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    void close();

private:
    Line(int fd, int peerKeeper, std::string path);

    int fd_ = -1;
    int peerKeeper_ = -1;
    std::string path_;
};

// A symbolic link to the pseudo-terminal (in /dev, so that the monitor lists it), removed again
// on destruction unless something else has taken its place meanwhile.
class PublishedLink {
public:
    PublishedLink(std::string linkPath, std::string target);
    PublishedLink(const PublishedLink&) = delete;
    PublishedLink& operator=(const PublishedLink&) = delete;
    ~PublishedLink();

private:
    std::string linkPath_;
    std::string target_;
};
