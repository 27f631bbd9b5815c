// The far end of the Windows suites' lines: a Linux program, since a Windows program under Wine
// cannot make a pseudo-terminal. For each client that connects over localhost and proves it is
// ours with the session's token, it makes a pseudo-terminal in raw mode, links a COM name of the
// Wine prefix to its slave, and relays the master side: what the client sends goes to the line,
// and the client hears, framed, what the program wrote and when the program's side closed. The
// client closing its connection hangs the line up.
//
//   line_relay DOSDEVICES ADDRESS_FILE [SIMULATOR]
//
// ADDRESS_FILE gets "PORT TOKEN", readable by the running user alone, once the relay listens.
// Frames to the client: one type byte, a two-byte big-endian length and the payload, which starts
// with the time of the event, eight bytes big-endian, in nanoseconds of CLOCK_MONOTONIC_RAW
// (the clock of Wine's performance counter, so the client's steady clock):
//   'P' the port's COM name, first;  'D' bytes the program wrote;  'C' the program closed its side.
// The times are taken here, at the master side, as a test on Linux takes them: the client's own
// wake-up under Wine can come tens of milliseconds later on a busy machine.
// After its token line the client sends frames of a type byte, a two-byte length and the payload:
//   'W' bytes for the line;  'S' asks what the master side has got by now: everything it can
//   read goes to the client, then an 'S' frame with the time.
//
// A token line "TOKEN sim OPTION..." asks instead for the Linux controller simulator (SIMULATOR)
// with those options on a pseudo-terminal of its own, linked to a COM name as above ('P' first).
// Its line monitor, its standard error, comes as 'L' frames. The client's 'K' frame of one byte
// signals it: '1' falls silent (SIGUSR1), '2' answers again (SIGUSR2); its 'H' frame asks whether
// anyone but the simulator holds the line's terminal open, answered by an 'H' frame of '1' or
// '0'. When the simulator ends, an 'E' frame of one byte tells its exit status (255 for a signal).
// The client closing its connection ends the simulator.

#include "support/LineTransmitter.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// Above the line suite's COM100-COM249 and the host's /dev/ttyS* that Wine links as COM1...
constexpr int firstPortNumber = 250;
constexpr int lastPortNumber = 999;
constexpr int tokenLength = 32;

// The link this connection made, removed when the relay is ended, and its simulator, ended; 0
// once it has been reaped: its pid may then be another process's, and a signal to 0 would reach
// the relay's whole process group.
char linkPath[4096];
pid_t simulatorPid = 0;

void removeLinkAndExit(int)
{
    if (linkPath[0])
        unlink(linkPath);
    if (simulatorPid > 0)
        kill(simulatorPid, SIGTERM);
    _exit(0);
}

[[noreturn]] void die(const char* what)
{
    std::fprintf(stderr, "line_relay: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

bool sendAll(int socket, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = send(socket, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

std::uint64_t now()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &time);
    return std::uint64_t(time.tv_sec) * 1000000000u + std::uint64_t(time.tv_nsec);
}

bool sendFrame(int socket, char type, std::uint64_t at, const char* payload, size_t size)
{
    const size_t length = 8 + size;
    char header[3 + 8] = {type, char(length >> 8), char(length)};
    for (int i = 0; i < 8; ++i)
        header[3 + i] = char(at >> (56 - 8 * i));
    return sendAll(socket, header, sizeof header) && sendAll(socket, payload, size);
}

std::string makeToken()
{
    unsigned char random[tokenLength / 2];
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random))
        die("getrandom");
    std::string token;
    for (unsigned char byte : random) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        token += hex;
    }
    return token;
}

// Publishes the address atomically, so the session never reads half of it.
void writeAddress(const std::string& addressFile, int port, const std::string& token)
{
    std::string temporary = addressFile + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        die("cannot create the address file");
    const std::string text = std::to_string(port) + " " + token + "\n";
    if (write(fd, text.data(), text.size()) != ssize_t(text.size()) || close(fd) != 0 ||
        rename(temporary.c_str(), addressFile.c_str()) != 0)
        die("cannot write the address file");
}

// Takes as long for every wrong token of the right length, so timing tells nothing of it.
bool sameToken(const std::string& given, const std::string& token)
{
    if (given.size() != token.size())
        return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

// The words of the client's first line after its token, once the token is right.
std::optional<std::vector<std::string>> readRequest(int client, const std::string& token)
{
    constexpr size_t longestLine = 1024;
    std::string line;
    while (line.size() <= longestLine) {
        pollfd fd{client, POLLIN, 0};
        if (poll(&fd, 1, 5000) <= 0)
            return std::nullopt;
        char c;
        if (recv(client, &c, 1, 0) != 1)
            return std::nullopt;
        if (c == '\n')
            break;
        line += c;
    }
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= line.size()) {
        const size_t end = std::min(line.find(' ', start), line.size());
        if (end > start)
            words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    if (words.empty() || !sameToken(words.front(), token))
        return std::nullopt;
    words.erase(words.begin());
    return words;
}

int openRawMaster()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return -1;
    termios settings{};
    tcgetattr(master, &settings);
    cfmakeraw(&settings);
    tcsetattr(master, TCSANOW, &settings);
    return master;
}

// Links the first free COM name to the slave; symlink() fails on a name taken, by another
// connection or anyone else, so two connections never share one.
std::string linkFreePort(const std::string& dosdevices, const char* slave)
{
    for (int number = firstPortNumber; number <= lastPortNumber; ++number) {
        const std::string path = dosdevices + "/com" + std::to_string(number);
        if (path.size() >= sizeof linkPath)
            return {};
        std::strcpy(linkPath, path.c_str());
        if (symlink(slave, linkPath) == 0)
            return "COM" + std::to_string(number);
        linkPath[0] = 0;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// Carries out the client's complete requests; false when the connection is of no use.
bool carryOut(std::string& requests, int master, LineTransmitter& line, int client)
{
    while (requests.size() >= 3) {
        const size_t length = size_t(std::uint8_t(requests[1])) << 8 | std::uint8_t(requests[2]);
        if (requests.size() < 3 + length)
            return true;
        if (requests[0] == 'W') {
            line.send(requests.data() + 3, length);
        } else if (requests[0] == 'S') {
            char buffer[4096];
            ssize_t n;
            while ((n = read(master, buffer, sizeof buffer)) > 0) {
                if (!sendFrame(client, 'D', now(), buffer, size_t(n)))
                    return false;
            }
            if (!sendFrame(client, 'S', now(), nullptr, 0))
                return false;
        } else {
            return false;
        }
        requests.erase(0, 3 + length);
    }
    return true;
}

bool programClosedItsSide(int master)
{
    pollfd fd{master, POLLIN, 0};
    return poll(&fd, 1, 0) > 0 && (fd.revents & POLLHUP) && !(fd.revents & POLLIN);
}

// Whether a process other than the simulator has the terminal open: the test program, or the
// wineserver, which keeps a file's descriptor while a handle to it is open.
bool heldOpenByOthers(const std::string& terminal)
{
    DIR* processes = opendir("/proc");
    if (!processes)
        return false;
    bool held = false;
    while (const dirent* process = readdir(processes)) {
        const pid_t pid = pid_t(std::atoi(process->d_name));
        if (pid <= 0 || pid == simulatorPid)
            continue;
        const std::string descriptors = std::string("/proc/") + process->d_name + "/fd";
        DIR* fds = opendir(descriptors.c_str());
        if (!fds)
            continue;
        while (const dirent* fd = readdir(fds)) {
            char target[4096];
            const std::string link = descriptors + "/" + fd->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && terminal.compare(0, std::string::npos, target, size_t(n)) == 0)
                held = true;
        }
        closedir(fds);
    }
    closedir(processes);
    return held;
}

// Starts the simulator with the options, its standard output and error piped here; the path of
// its terminal, the first line it prints, or an empty one.
std::string startSimulator(const std::string& simulator, std::vector<std::string> options,
                           int& lineMonitor)
{
    int output[2];
    int errors[2];
    if (simulator.empty() || pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0)
        return {};
    // Its exit status is waited for here (the relay lets its connections' ends go unreaped).
    std::signal(SIGCHLD, SIG_DFL);
    simulatorPid = fork();
    if (simulatorPid == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(output[1], 1) < 0 || dup2(errors[1], 2) < 0)
            _exit(127);
        std::vector<char*> arguments{const_cast<char*>(simulator.c_str())};
        for (std::string& option : options)
            arguments.push_back(option.data());
        arguments.push_back(nullptr);
        execv(simulator.c_str(), arguments.data());
        _exit(127);
    }
    close(output[1]);
    close(errors[1]);
    lineMonitor = errors[0];
    std::string terminal;
    char c;
    // Left open: the simulator may write more, and must not meet a closed pipe.
    while (read(output[0], &c, 1) == 1 && c != '\n')
        terminal += c;
    return terminal.rfind("/dev/pts/", 0) == 0 ? terminal : std::string();
}

// Waits for the simulator to end (its line monitor closes only then) and reaps it; its exit
// status, 255 for a signal. The relay's own end is held off between the reaping and the pid's
// reset, so it never signals a pid the system may have given to another process.
int reapSimulator()
{
    siginfo_t ended{};
    while (waitid(P_PID, id_t(simulatorPid), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    sigset_t ending;
    sigset_t before;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigprocmask(SIG_BLOCK, &ending, &before);
    int status = 0;
    const bool reaped = waitpid(simulatorPid, &status, 0) == simulatorPid;
    simulatorPid = 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return reaped && WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// Whether the simulator has neither ended nor been reaped: the word to fall silent or answer
// again may come after its end, and before the relay has read its line monitor's close.
bool simulatorRuns()
{
    siginfo_t ended{};
    return simulatorPid > 0 &&
           waitid(P_PID, id_t(simulatorPid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == 0;
}

void serveSimulator(int client, const std::vector<std::string>& options,
                    const std::string& dosdevices, const std::string& simulator)
{
    int lineMonitor = -1;
    const std::string terminal = startSimulator(simulator, options, lineMonitor);
    if (terminal.empty())
        return;
    const std::string port = linkFreePort(dosdevices, terminal.c_str());
    if (port.empty() || !sendFrame(client, 'P', now(), port.data(), port.size()))
        return;
    std::string requests;
    char buffer[4096];
    for (;;) {
        pollfd fds[] = {{client, POLLIN, 0}, {lineMonitor, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            requests.append(buffer, size_t(n));
        }
        while (requests.size() >= 3) {
            const size_t length =
                size_t(std::uint8_t(requests[1])) << 8 | std::uint8_t(requests[2]);
            if (requests.size() < 3 + length)
                break;
            const char type = requests[0];
            const char argument = length > 0 ? requests[3] : 0;
            requests.erase(0, 3 + length);
            if (type == 'K' && (argument == '1' || argument == '2')) {
                if (simulatorRuns())
                    kill(simulatorPid, argument == '1' ? SIGUSR1 : SIGUSR2);
            } else if (type == 'H') {
                const char held = heldOpenByOthers(terminal) ? '1' : '0';
                if (!sendFrame(client, 'H', now(), &held, 1))
                    return;
            } else {
                return;
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = read(lineMonitor, buffer, sizeof buffer);
            if (n > 0 && !sendFrame(client, 'L', now(), buffer, size_t(n)))
                return;
            if (n <= 0) {
                lineMonitor = -1;
                const char exitStatus = char(reapSimulator());
                if (!sendFrame(client, 'E', now(), &exitStatus, 1))
                    return;
            }
        }
    }
}

void serveLine(int client, const std::string& dosdevices)
{
    const int master = openRawMaster();
    if (master < 0)
        return;
    const std::string port = linkFreePort(dosdevices, ptsname(master));
    if (port.empty() || !sendFrame(client, 'P', now(), port.data(), port.size()))
        return;
    // Once the slave has been opened, the master reports POLLHUP for as long as no one holds it
    // open: tell the client once each time it begins, and meanwhile look again every millisecond
    // instead of spinning on it.
    bool closed = false;
    LineTransmitter line(master);
    std::string requests;
    char buffer[4096];
    for (;;) {
        if (!closed && programClosedItsSide(master)) {
            closed = true;
            if (!sendFrame(client, 'C', now(), nullptr, 0))
                return;
        }
        pollfd fds[] = {{client, POLLIN, 0}, {closed ? -1 : master, POLLIN, 0}};
        if (poll(fds, 2, closed ? 1 : -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return; // The controller hangs up.
            requests.append(buffer, size_t(n));
            if (!carryOut(requests, master, line, client))
                return;
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0 && !sendFrame(client, 'D', now(), buffer, size_t(n)))
                return;
        }
        if (closed && !programClosedItsSide(master))
            closed = false;
    }
}

void serve(int client, const std::string& token, const std::string& dosdevices,
           const std::string& simulator)
{
    const std::optional<std::vector<std::string>> request = readRequest(client, token);
    if (!request)
        return;
    if (request->empty())
        serveLine(client, dosdevices);
    else if (request->front() == "sim")
        serveSimulator(client, {request->begin() + 1, request->end()}, dosdevices, simulator);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: line_relay DOSDEVICES ADDRESS_FILE [SIMULATOR]\n");
        return 2;
    }
    const std::string dosdevices = argv[1];
    const std::string simulator = argc == 4 ? argv[3] : "";
    const std::string token = makeToken();
    umask(077);

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        die("cannot listen on localhost");
    std::signal(SIGCHLD, SIG_IGN);
    std::signal(SIGTERM, removeLinkAndExit);
    std::signal(SIGINT, removeLinkAndExit);
    writeAddress(argv[2], ntohs(address.sin_port), token);

    for (;;) {
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            die("accept");
        }
        const int noDelay = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        // A line whose far end reads nothing fills up, as a pseudo-terminal's does: the relay
        // reads the master only as fast as the client takes, with little kept between them.
        const int smallBuffer = 4096;
        setsockopt(client, SOL_SOCKET, SO_SNDBUF, &smallBuffer, sizeof smallBuffer);
        if (fork() == 0) {
            close(listener);
            serve(client, token, dosdevices, simulator);
            removeLinkAndExit(0);
        }
        close(client);
    }
}
