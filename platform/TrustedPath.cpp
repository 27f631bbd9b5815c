#include "platform/TrustedPath.h"

#include <cerrno>

// What both systems' TrustedPath share (with TrustedPathFreshName.h); each has the rest in its
// own file.

FileDescriptor::~FileDescriptor()
{
    const int error = errno;
    close();
    errno = error;
}
