#pragma once

#include <QStringList>
#include <functional>
#include <optional>

class QComboBox;

// The serial ports the system lists; nullopt when the list cannot be read. On Windows the data of
// the values under HKEY_LOCAL_MACHINE's "HARDWARE\DEVICEMAP\SERIALCOMM"; on Linux the terminals
// with a serial device behind them, and virtual ports published as links directly in /dev to a
// pseudo-terminal, under the link's name.
using PortSource = std::function<std::optional<QStringList>()>;

// The system's list, as enumeratePorts takes it when no other source is set.
std::optional<QStringList> systemPortNames();

#ifdef _WIN32
// The data of the values under a key of HKEY_LOCAL_MACHINE, each a port name such as COM3, in the
// key's order; nullopt when the key cannot be opened.
std::optional<QStringList> serialPortsUnder(const QString& localMachineKey);
#else
// The terminals of a tty class folder such as /sys/class/tty that have a serial device behind
// them (a UART that answered, a USB adapter) and a node in deviceNodes.
QStringList serialPortsIn(const QString& terminals, const QString& deviceNodes);
#endif

// Tests (and the demo, which adds its simulated controller) replace the system's list; an empty
// function restores it.
void setPortSource(PortSource source);

// Replaces the list's items with the port names, sorted as text ignoring case by the user's
// locale; afterwards no item is picked. When the ports cannot be listed the list is left as it is.
void enumeratePorts(QComboBox& list);
