#pragma once

#include "platform/Exceptions.h"

#include <QString>
#include <functional>

// The text of the serial port's error that the operation raised; empty when it raised none.
inline QString failureOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const EComPort& error) {
        return error.Message();
    }
    return {};
}
