#pragma once

#include "FileContent.h"

#include <QString>
#include <linux/capability.h>
#include <sys/types.h>

// While it lives, the calling thread obeys file permissions even when it runs as root: the
// override of file permissions is set aside and given back afterwards. Lets a test meet an
// unwritable directory or an unreadable file.
class ObeyFilePermissions {
public:
    ObeyFilePermissions();
    ~ObeyFilePermissions();
    ObeyFilePermissions(const ObeyFilePermissions&) = delete;
    ObeyFilePermissions& operator=(const ObeyFilePermissions&) = delete;

private:
    __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3]{};
};

// While it lives, the process runs as this user and group (its effective ids), as an operator
// would; root's own ids come back afterwards. Needs root.
class RunningAs {
public:
    RunningAs(uid_t user, gid_t group);
    ~RunningAs();
    RunningAs(const RunningAs&) = delete;
    RunningAs& operator=(const RunningAs&) = delete;
};

// A symbolic link as another user would plant it: made, then given to that owner. Needs root.
void plantLink(const QString& target, const QString& path, uid_t owner);
