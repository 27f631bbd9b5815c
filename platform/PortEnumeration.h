#pragma once

#include <QStringList>
#include <functional>
#include <optional>

class QComboBox;

// The serial ports the system lists: the ports QSerialPortInfo finds, and virtual ports published
// as links directly in /dev to a pseudo-terminal, under the link's name. nullopt when the list
// cannot be read.
using PortSource = std::function<std::optional<QStringList>()>;

// The system's list, as enumeratePorts takes it when no other source is set.
std::optional<QStringList> systemPortNames();

// Tests (and the demo, which adds its simulated controller) replace the system's list; an empty
// function restores it.
void setPortSource(PortSource source);

// Replaces the list's items with the port names, sorted as text ignoring case by the user's
// locale; afterwards no item is picked. When the ports cannot be listed the list is left as it is.
void enumeratePorts(QComboBox& list);
