#include "ProcessTools.h"

#include "platform/PortEnumeration.h"

#include <QComboBox>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The descriptor on which a preloaded probe reports in the child.
constexpr int probeDescriptor = 3;

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& additions)
{
    std::vector<std::string> merged;
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string existing = *entry;
        const bool replaced = std::any_of(additions.begin(), additions.end(), [&](const auto& a) {
            return nameOf(a) == nameOf(existing);
        });
        if (!replaced)
            merged.push_back(existing);
    }
    merged.insert(merged.end(), additions.begin(), additions.end());
    return merged;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (std::string& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// A pipe whose write end is not the child's report descriptor already, so that moving it there
// also drops its close-on-exec flag.
void makePipe(int ends[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    if (ends[1] == probeDescriptor) {
        const int moved = fcntl(ends[1], F_DUPFD_CLOEXEC, probeDescriptor + 1);
        ::close(ends[1]);
        ends[1] = moved;
    }
}

bool waitReadable(int fd, Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd readable{fd, POLLIN, 0};
    return left.count() > 0 && ::poll(&readable, 1, int(left.count())) > 0;
}

} // namespace

ChildProcess::ChildProcess(const Setup& setup)
{
    std::vector<std::string> arguments = setup.arguments;
    std::vector<std::string> additions = setup.environment;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, setup.errorLog.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int report[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (setup.firstPaintProbe) {
        makePipe(report);
        posix_spawn_file_actions_adddup2(&actions, report[1], probeDescriptor);
        additions.push_back("LD_PRELOAD=" + Programs().firstPaintProbe);
        additions.push_back("FIRST_PAINT_FD=" + std::to_string(probeDescriptor));
    }
    if (setup.readOutput) {
        makePipe(output);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<std::string> environment = mergedEnvironment(additions);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    started_ = Clock::now();
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    for (const int end : {report[1], output[1]}) {
        if (end >= 0)
            ::close(end);
    }
    paintReport_ = report[0];
    output_ = output[0];
    if (failed != 0)
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(failed));
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0)
        stop();
    for (const int fd : {paintReport_, output_}) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::optional<Clock::time_point> ChildProcess::waitForFirstPaint(std::chrono::milliseconds timeout)
{
    char line[32] = {};
    if (!waitReadable(paintReport_, Clock::now() + timeout))
        return std::nullopt;
    const ssize_t n = ::read(paintReport_, line, sizeof line - 1);
    if (n <= 0)
        return std::nullopt;
    return Clock::time_point(std::chrono::nanoseconds(std::strtoll(line, nullptr, 10)));
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (pending_.find('\n') == std::string::npos) {
        char buffer[256];
        if (!waitReadable(output_, deadline))
            return std::nullopt;
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        pending_.append(buffer, std::size_t(n));
    }
    const std::size_t end = pending_.find('\n');
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return line;
}

double ChildProcess::cpuSeconds() const
{
    const std::string text = fileText("/proc/" + std::to_string(pid_) + "/stat");
    // The command name in parentheses may hold spaces; the fields after it are plain.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int skipped = 0; skipped < 11; ++skipped) // state ... cmajflt: fields 3 to 13
        fields >> field;
    double user = 0;
    double system = 0;
    fields >> user >> system;
    return (user + system) / double(sysconf(_SC_CLK_TCK));
}

long ChildProcess::memoryKb(const std::string& field) const
{
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

int ChildProcess::stop()
{
    if (pid_ <= 0)
        return 0;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < 200; ++waited) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    return wait();
}

int ChildProcess::wait()
{
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
}

MonitorCopy::MonitorCopy(const std::string& program)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "reeltally-bench-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary directory");
    directory_ = pattern;
    const std::filesystem::path copy = std::filesystem::path(directory_) / "reeltally";
    std::filesystem::copy_file(program, copy);
    program_ = copy;
}

void MonitorCopy::writeSettings(const std::string& text) const
{
    std::ofstream(std::filesystem::path(directory_) / "reeltally.ini") << text;
}

MonitorCopy::~MonitorCopy()
{
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string benchLinkName(const std::string& purpose)
{
    return "/dev/ttyREELBENCH-" + purpose + "-" + std::to_string(getpid());
}

std::string autoConnectSettings(int portIndex)
{
    return "[Communication]\r\nCOMPortNo=" + std::to_string(portIndex) + "\r\nAutoConnect=1\r\n";
}

int portListIndex(const std::string& name)
{
    QComboBox list;
    enumeratePorts(list);
    return list.findText(QString::fromStdString(name));
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

bool quickRun()
{
    const char* quick = std::getenv("BENCH_QUICK");
    return quick != nullptr && *quick != '\0' && std::strcmp(quick, "0") != 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<std::string> paintingEnvironment()
{
    return {"QT_QPA_PLATFORM=xcb"};
}

double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void writeAll(int fd, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= std::size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw std::runtime_error("cannot write to the pseudo-terminal");
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, 10000) <= 0)
            throw std::runtime_error("the reader stopped reading");
    }
}

namespace {

std::vector<char*> offscreenArguments(const char* bench, int argc, char* argv[])
{
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "%s bench: needs an X display (DISPLAY), such as Xvfb's\n", bench);
        std::exit(1);
    }
    static char platformOption[] = "-platform";
    static char offscreen[] = "offscreen";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, {platformOption, offscreen});
    return arguments;
}

} // namespace

OffscreenApplication::OffscreenApplication(const char* bench, int argc, char* argv[])
    : arguments_(offscreenArguments(bench, argc, argv))
    , count_(int(arguments_.size()))
    , application_(count_, arguments_.data())
{
}
