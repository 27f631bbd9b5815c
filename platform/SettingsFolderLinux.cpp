/*
 * Hands the caller's folder back unchanged, without looking at the disk.
 */
#include "platform/SettingsFolder.h"

QString settingsFolderFor(const QString& programFolder)
{
    return programFolder;
}
