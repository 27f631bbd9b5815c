// What the settings file costs at start (two reads) and on OK (two writes): for a tidy file, and
// for damaged files of 64 MB, binary bytes with line breaks here and there or one endless line.

#include "platform/TIniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Each benchmark puts its sample content into a temporary file, opens one TIniFile on it, and
// times just the calls inside the state loop. Building the content and writing the file happen
// before that loop, so they stay out of the timings.
constexpr qsizetype damagedSize = qsizetype(64) * 1024 * 1024;

QByteArray tidyFile()
{
    return "[Communication]\r\nCOMPortNo=2\r\nAutoConnect=1\r\n";
}

QByteArray binaryFile()
{
    QByteArray bytes(damagedSize, '\0');
    // 251 is prime, so each run of 251 bytes holds every value from 0 to 250 once (0, 138, 25,
    // ...), including one line feed (10).
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) % 251);
    return bytes;
}

QByteArray endlessLine()
{
    // The A's belong to the COMPortNo value, and no AutoConnect key follows.
    return "[Communication]\nCOMPortNo=1" + QByteArray(damagedSize, 'A');
}

class SettingsFile {
public:
    explicit SettingsFile(const QByteArray& content)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }

    // Must stay declared before path, which is initialised from it; its destructor removes the
    // directory with the file.
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("reeltally.ini"));
};

void startReads(benchmark::State& state, const QByteArray& content)
{
    const SettingsFile settings(content);
    const TIniFile ini(settings.path);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ini.ReadInteger(QStringLiteral("Communication"), QStringLiteral("COMPortNo"), 0));
        benchmark::DoNotOptimize(
            ini.ReadInteger(QStringLiteral("Communication"), QStringLiteral("AutoConnect"), 0));
    }
    // Counts the whole content once per read, so binaryFile gives about 134.2 MB an iteration.
    state.counters["MB"] = benchmark::Counter(
        double(state.iterations()) * 2 * double(content.size()) / 1e6, benchmark::Counter::kIsRate);
}

void okWrites(benchmark::State& state)
{
    const SettingsFile settings(tidyFile());
    TIniFile ini(settings.path);
    for (auto _ : state) {
        // Both calls write the values that tidyFile already holds.
        ini.WriteInteger(QStringLiteral("Communication"), QStringLiteral("COMPortNo"), 2);
        ini.WriteString(QStringLiteral("Communication"), QStringLiteral("AutoConnect"),
                        QStringLiteral("1"));
    }
}

} // namespace

BENCHMARK_CAPTURE(startReads, tidy, tidyFile())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(startReads, binary64MB, binaryFile())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startReads, endlessLine64MB, endlessLine())->Unit(benchmark::kMillisecond);
BENCHMARK(okWrites)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
