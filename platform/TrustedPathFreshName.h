#pragma once

#include <cerrno>
#include <random>
#include <string>

// The rule of both systems' TrustedPath for the name of a replacement: a fresh name beside the
// file, ".NAME.xxxxxxxx" with eight random hexadecimal digits, so that nothing that someone
// planted under a name (a link or a file) is ever opened.

enum class FreshNameAttempt { Made, Taken, Failed };

// Calls make(freshName) with fresh names for a replacement of the file `name` until it makes a
// file (true), or fails for another reason than a name taken already (false, with errno as make
// left it). False with EEXIST when every one of a hundred names was taken.
template <typename Char, typename Make>
bool makeUnderFreshName(const std::basic_string<Char>& name, Make make)
{
    constexpr int maxNameAttempts = 100;
    constexpr char digits[] = "0123456789abcdef";
    std::random_device random;
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
        std::basic_string<Char> fresh = Char('.') + name + Char('.');
        const unsigned value = unsigned(random());
        for (int digit = 7; digit >= 0; --digit)
            fresh += Char(digits[(value >> (4 * digit)) & 0xf]);
        switch (make(fresh)) {
        case FreshNameAttempt::Made:
            return true;
        case FreshNameAttempt::Taken:
            continue;
        case FreshNameAttempt::Failed:
            return false;
        }
    }
    errno = EEXIST;
    return false;
}
