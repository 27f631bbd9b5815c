#pragma once

#include <QByteArray>
#include <QString>
#include <linux/capability.h>

// Writes a file whole, failing the test when it cannot.
void store(const QString& path, const QByteArray& content);
// A file's bytes, or none when it cannot be read.
QByteArray stored(const QString& path);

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
