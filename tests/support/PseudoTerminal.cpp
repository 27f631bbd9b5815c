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
        if (arrival.bytes.isEmpty())
            return all;
        all += arrival.bytes;
    }
}
