#pragma once

#include <QString>

// The folder that holds the settings file of the program installed in programFolder. On Windows
// a per-machine installation records, in the machine's part of the registry that only
// administrators change, the folder it was installed into and the shared settings folder it made
// for every user of the PC; the program installed there keeps its settings in that folder. Any
// other copy of the program (the zip, a per-user installation, a build) and every program on
// Linux keep the file beside themselves; on Linux the package makes that a link into the shared
// folder.
QString settingsFolderFor(const QString& programFolder);
