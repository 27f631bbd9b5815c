#include "platform/PortEnumeration.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

const std::filesystem::path devices = "/dev";
const std::filesystem::path terminalClass = "/sys/class/tty";

// A terminal is a serial port when a device stands behind it: a UART or a USB adapter. The serial
// core also lists the UART slots its driver reserved, with type 0 where no UART answered.
bool isSerialPort(const std::filesystem::path& terminal)
{
    std::error_code error;
    if (!std::filesystem::exists(terminal / "device", error))
        return false;
    std::ifstream typeFile(terminal / "type");
    int uartType = 0;
    return !(typeFile >> uartType) || uartType != 0;
}

// Virtual ports (socat's, the simulator's) are links directly in /dev to a pseudo-terminal such
// as /dev/pts/3. Only the link's own target counts: /dev/stdin and its kind reach a terminal
// through /proc and are no ports.
bool isLinkToPseudoTerminal(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    if (!entry.is_symlink(error))
        return false;
    const std::filesystem::path target =
        (devices / std::filesystem::read_symlink(entry.path(), error)).lexically_normal();
    const std::string number = target.filename().string();
    return !error && target.parent_path() == devices / "pts" && !number.empty() &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::filesystem::is_character_file(target, error);
}

} // namespace

QStringList serialPortsIn(const std::filesystem::path& terminals,
                          const std::filesystem::path& deviceNodes)
{
    QStringList names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(terminals, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::filesystem::path name = entry->path().filename();
        std::error_code missing;
        if (isSerialPort(entry->path()) && std::filesystem::exists(deviceNodes / name, missing))
            names << QString::fromStdString(name.string());
    }
    return names;
}

std::optional<QStringList> systemPortNames()
{
    QStringList names = serialPortsIn(terminalClass, devices);
    std::error_code error;
    for (std::filesystem::directory_iterator entry(devices, error), end; !error && entry != end;
         entry.increment(error)) {
        if (isLinkToPseudoTerminal(*entry))
            names << QString::fromStdString(entry->path().filename().string());
    }
    return names;
}
