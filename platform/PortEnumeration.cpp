#include "platform/PortEnumeration.h"

#include <QCollator>
#include <QComboBox>
#include <algorithm>

namespace {

PortSource& installedSource()
{
    static PortSource source;
    return source;
}

} // namespace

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
