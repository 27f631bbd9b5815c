#include "platform/PortEnumeration.h"

#include <QCollator>
#include <QComboBox>
#include <QSerialPortInfo>

#include <algorithm>

namespace {

std::optional<QStringList> systemPorts()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    return names;
}

PortSource& installedSource()
{
    static PortSource source;
    return source;
}

} // namespace

void setPortSource(PortSource source) { installedSource() = std::move(source); }

void enumeratePorts(QComboBox& list)
{
    std::optional<QStringList> names = installedSource() ? installedSource()() : systemPorts();
    if (!names)
        return;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names->begin(), names->end(), collator);
    list.clear();
    list.addItems(*names);
    list.setCurrentIndex(-1);
}
