#pragma once

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

#include <QString>
#include <exception>

// The one place where the platform calls the program's handlers (clicks, key presses, the timer,
// window creation, the serial event). Qt never sees an exception: an error that escapes a
// handler ends that handler, is shown in the application's error box, and the program goes on
// with the next event.
template <typename Handler> void dispatch(Handler&& handler) noexcept
{
    try {
        handler();
    } catch (const Exception& error) {
        showErrorBox(error.Message());
    } catch (const std::exception& error) {
        showErrorBox(QString::fromLocal8Bit(error.what()));
    }
}

// The serial event is the one exception to the rule: an error that escapes its handler is not
// shown. Returns false when one did; the port then stops delivering events for the connection.
template <typename Handler> bool dispatchSilently(Handler&& handler) noexcept
{
    try {
        handler();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
