/*
 * Makes file permissions count for tests run as root, and plants symbolic links with a chosen
 * owner. Both classes change rights in the constructor and put them back in the destructor.
 */
#include "FileAccess.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

__user_cap_header_struct header()
{
    return {_LINUX_CAPABILITY_VERSION_3, 0};
}

} // namespace

ObeyFilePermissions::ObeyFilePermissions()
{
    __user_cap_header_struct get = header();
    if (syscall(SYS_capget, &get, saved_) != 0)
        throw std::runtime_error("cannot read the capabilities");
    __user_cap_data_struct reduced[_LINUX_CAPABILITY_U32S_3];
    std::copy(std::begin(saved_), std::end(saved_), std::begin(reduced));
    // Only the effective bits are cleared; the permitted ones stay, so the destructor can raise
    // them again.
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    __user_cap_header_struct set = header();
    if (syscall(SYS_capset, &set, reduced) != 0)
        throw std::runtime_error("cannot set aside the override of file permissions");
}

ObeyFilePermissions::~ObeyFilePermissions()
{
    __user_cap_header_struct set = header();
    syscall(SYS_capset, &set, saved_);
}

RunningAs::RunningAs(uid_t user, gid_t group)
{
    // The group goes first, since changing it needs root's user id; the destructor restores in the
    // reverse order.
    if (setegid(group) != 0)
        throw std::runtime_error("cannot take on another group's id");
    if (seteuid(user) != 0) {
        setegid(0);
        throw std::runtime_error("cannot take on another user's id");
    }
}

RunningAs::~RunningAs()
{
    if (seteuid(0) != 0 || setegid(0) != 0)
        std::abort();
}

void plantLink(const QString& target, const QString& path, uid_t owner)
{
    ASSERT_TRUE(QFile::link(target, path)) << path.toStdString();
    // lchown changes the link itself, not its target, and group -1 leaves the group as it is.
    ASSERT_EQ(lchown(QFile::encodeName(path).constData(), owner, gid_t(-1)), 0);
}
