#include "sim/StateFile.h"

#include "platform/TrustedPath.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& reason)
{
    throw std::runtime_error(path + ": " + reason);
}

[[noreturn]] void failWithErrno(const std::string& path, const std::string& what)
{
    fail(path, what + ": " + std::strerror(errno));
}

// Reads an unsigned decimal number that must make up the whole text and not exceed max.
bool parseNumber(const std::string& text, unsigned long max, unsigned long& value)
{
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoul(text);
    return value <= max;
}

bool parseWarranty(const std::string& text, DeviceRecords& records)
{
    const auto first = text.find('/');
    if (first == std::string::npos)
        return false;
    const auto second = text.find('/', first + 1);
    if (second == std::string::npos)
        return false;
    unsigned long year = 0;
    unsigned long month = 0;
    unsigned long day = 0;
    if (!parseNumber(text.substr(0, first), 4095, year) ||
        !parseNumber(text.substr(first + 1, second - first - 1), 15, month) ||
        !parseNumber(text.substr(second + 1), 255, day))
        return false;
    records.warrantyPacked = std::uint16_t(year * 16 + month);
    records.warrantyDay = std::uint8_t(day);
    return true;
}

// A file's lines without their line breaks, read through the C library's buffer.
class LineFile {
public:
    // Reads through a descriptor of its own, so that the given one stays its owner's.
    explicit LineFile(const FileDescriptor& descriptor)
    {
        const int copy = ::dup(descriptor.get());
        file_ = copy < 0 ? nullptr : fdopen(copy, "r");
        if (copy >= 0 && file_ == nullptr) {
            const int error = errno;
            ::close(copy);
            errno = error;
        }
    }
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;
    ~LineFile()
    {
        std::free(buffer_);
        if (file_ != nullptr)
            std::fclose(file_);
    }

    bool opened() const { return file_ != nullptr; }
    bool failed() const { return std::ferror(file_) != 0; }

    bool next(std::string& line)
    {
        const ssize_t length = getline(&buffer_, &capacity_, file_);
        if (length < 0)
            return false;
        line.assign(buffer_, std::size_t(length));
        if (line.ends_with('\n'))
            line.pop_back();
        return true;
    }

private:
    FILE* file_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t capacity_ = 0;
};

} // namespace

// The state file may lie in a directory that others can write: it is opened under the rule for
// such paths, so that a planted link or FIFO turns nothing of ours on a file its owner may not
// touch.
DeviceRecords loadDeviceRecords(const std::string& path)
{
    DeviceRecords records;
    const auto file = TrustedPath::resolve(path);
    FileDescriptor descriptor = file ? file->openForReading() : FileDescriptor();
    if (!descriptor.isOpen()) {
        if (errno == ENOENT)
            return records;
        if (errno == EINVAL)
            fail(path, "cannot read the state file: it is not a regular file");
        failWithErrno(path, "cannot read the state file");
    }
    LineFile in(descriptor);
    if (!in.opened())
        failWithErrno(path, "cannot read the state file");
    std::string line;
    for (int number = 1; in.next(line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        const auto equals = line.find('=');
        const std::string key = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
        unsigned long serial = 0;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (key == "serial") {
            if (!parseNumber(value, 0xFFFFFF, serial))
                fail(path, where + "the serial number must be a number from 0 to 16777215");
            records.serialNumber = std::uint32_t(serial);
        } else if (key == "warranty") {
            if (!parseWarranty(value, records))
                fail(path, where + "the warranty start must read year/month/day (year up to 4095, "
                                   "month up to 15, day up to 255)");
        } else {
            fail(path, where + "expected serial=NUMBER or warranty=YEAR/MONTH/DAY");
        }
    }
    if (in.failed())
        failWithErrno(path, "cannot read the state file");
    return records;
}

void saveDeviceRecords(const std::string& path, const DeviceRecords& records)
{
    const std::string text = "# reeltally-sim: the simulated controller's device records\nserial=" +
                             std::to_string(records.serialNumber) + "\nwarranty=" +
                             warrantyString(records.warrantyPacked, records.warrantyDay) + "\n";
    auto file = TrustedPath::resolve(path);
    if (!file)
        failWithErrno(path, "cannot write the state file");
    const FileDescriptor& replacement = file->createReplacement();
    if (!replacement.isOpen() ||
        ::write(replacement.get(), text.data(), text.size()) != ssize_t(text.size()))
        failWithErrno(path, "cannot write the state file");
    if (!file->commitReplacement())
        failWithErrno(path, "cannot write the state file");
}
