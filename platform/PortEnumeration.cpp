#include "platform/PortEnumeration.h"

#include <QCollator>
#include <QComboBox>
#include <QSerialPortInfo>
#include <algorithm>
#include <filesystem>

namespace {

const std::filesystem::path devices = "/dev";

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

PortSource& installedSource()
{
    static PortSource source;
    return source;
}

} // namespace

std::optional<QStringList> systemPortNames()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    std::error_code error;
    for (std::filesystem::directory_iterator entry(devices, error), end; !error && entry != end;
         entry.increment(error)) {
        if (isLinkToPseudoTerminal(*entry))
            names << QString::fromStdString(entry->path().filename().string());
    }
    return names;
}

void setPortSource(PortSource source)
{
    installedSource() = std::move(source);
}

void enumeratePorts(QComboBox& list)
{
    std::optional<QStringList> names = installedSource() ? installedSource()() : systemPortNames();
    if (!names)
        return;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names->begin(), names->end(), collator);
    list.clear();
    list.addItems(*names);
    list.setCurrentIndex(-1);
}
