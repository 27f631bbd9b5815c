// Feeds arbitrary bytes through the frame receiver, split into reads of varying size, and hands
// every frame to the message decoding, as the port does with a noisy line.
#include "link/FrameReceiver.h"
#include "link/Messages.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the read size, so frames split at every boundary get explored.
    const std::size_t readSize = std::size_t(data[0] % 16) + 1;
    const std::span<const std::uint8_t> line(data + 1, size - 1);

    ReceiveState state;
    state.restartHunt();
    const auto deliver = [](std::span<const std::uint8_t> frame) {
        if (frame.empty() || frame.size() != std::size_t(frame[0]) + 1 ||
            frame.size() > std::size_t(FrameBytes::capacity))
            std::abort();
        const Message message = decodeMessage(frame);
        if (const auto* status = std::get_if<StatusMessage>(&message)) {
            (void)selectorText(status->selector);
            if (status->count > 0xFFFFFF)
                std::abort();
        } else if (const auto* warranty = std::get_if<WarrantyStartMessage>(&message)) {
            (void)warrantyText(warranty->packed, warranty->day);
        }
    };
    for (std::size_t at = 0; at < line.size(); at += readSize)
        receiveBytes(state, line.subspan(at, std::min(readSize, line.size() - at)), deliver);
    if (state.FrameBuffer.size < 0 || state.FrameBuffer.size >= FrameBytes::capacity)
        std::abort();
    return 0;
}
