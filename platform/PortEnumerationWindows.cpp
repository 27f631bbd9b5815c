#include "platform/PortEnumeration.h"

#include <windows.h>

namespace {

// The size of the buffers that each value's name and data are read into.
constexpr DWORD bufferBytes = 256;

} // namespace

std::optional<QStringList> serialPortsUnder(const QString& localMachineKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(localMachineKey.utf16()), 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    QStringList names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[bufferBytes / sizeof(wchar_t)];
        DWORD nameLength = DWORD(std::size(name));
        wchar_t data[bufferBytes / sizeof(wchar_t)];
        DWORD dataBytes = bufferBytes;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, nullptr,
                          reinterpret_cast<BYTE*>(data), &dataBytes) != ERROR_SUCCESS)
            break;
        QString port = QString::fromWCharArray(data, qsizetype(dataBytes / sizeof(wchar_t)));
        while (port.endsWith(QChar(u'\0')))
            port.chop(1);
        names << port;
    }
    RegCloseKey(key);
    return names;
}

std::optional<QStringList> systemPortNames()
{
    return serialPortsUnder(QStringLiteral("HARDWARE\\DEVICEMAP\\SERIALCOMM"));
}
