/*
 * Looks up two recorded folders in the registry and answers with the settings folder only when the
 * recorded program folder matches the caller's.
 */
#include "platform/SettingsFolder.h"

#include <QDir>
#include <optional>
#include <windows.h>

namespace {

// Where the per-machine installer records its folders (packaging/windows/reeltally-machine.wxs).
constexpr wchar_t installerKey[] = L"SOFTWARE\\REELTALLY\\Installer";

std::optional<QString> machineValue(const wchar_t* name)
{
    wchar_t value[MAX_PATH + 1] = {};
    // Counted in bytes: 261 characters less one make 520. A longer value fails the call and counts
    // as absent.
    DWORD bytes = sizeof value - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, installerKey, name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY,
                     nullptr, value, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return QDir::cleanPath(QDir::fromNativeSeparators(QString::fromWCharArray(value)));
}

} // namespace

QString settingsFolderFor(const QString& programFolder)
{
    const auto installed = machineValue(L"ProgramFolder");
    const auto shared = machineValue(L"SettingsFolder");
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(programFolder));
    if (installed && shared && !shared->isEmpty() &&
        installed->compare(folder, Qt::CaseInsensitive) == 0)
        return *shared;
    return programFolder;
}
