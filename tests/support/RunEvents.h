#pragma once

#include <chrono>
#include <functional>

// Runs Qt's events until done() holds or the limit has passed; returns done().
bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
void runEventsFor(std::chrono::milliseconds duration);
