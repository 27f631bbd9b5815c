#include "PseudoTerminal.h"

#include <QCoreApplication>
#include <QEventLoop>

std::vector<PseudoTerminal::Chunk> PseudoTerminal::readFor(std::chrono::milliseconds duration)
{
    std::vector<Chunk> chunks;
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        Arrival arrival = waitForBytes(std::chrono::milliseconds(1));
        if (!arrival.bytes.isEmpty())
            chunks.push_back({std::move(arrival.bytes), arrival.at});
    }
    for (Chunk& chunk : arrivedByNow())
        chunks.push_back(std::move(chunk));
    return chunks;
}

QByteArray PseudoTerminal::readAllFor(std::chrono::milliseconds duration)
{
    QByteArray all;
    for (const Chunk& chunk : readFor(duration))
        all += chunk.bytes;
    return all;
}

QByteArray PseudoTerminal::readUntilQuiet(std::chrono::milliseconds quiet)
{
    QByteArray all;
    for (;;) {
        const Arrival arrival = waitForBytes(quiet);
        all += arrival.bytes;
        if (!arrival.bytes.isEmpty())
            continue;
        const std::vector<Chunk> late = arrivedByNow();
        if (late.empty())
            return all;
        for (const Chunk& chunk : late)
            all += chunk.bytes;
    }
}
