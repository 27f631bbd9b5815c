#pragma once

// The program's windows with its serial port on a pseudo-terminal, a scripted controller on the
// far side, and the modal boxes recorded.

#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "support/FakeController.h"
#include "support/ProgramWindows.h"
#include "support/PseudoTerminal.h"
#include "support/RecordingPresenter.h"

#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

using namespace std::chrono_literals;

// The reading thread of the fake controller may note a command a little after it arrived.
inline constexpr auto readerLatency = 5ms;

// The error box of a write that failed; the error number is the port's business (without one,
// the box adds its full stop).
inline bool isWriteFailure(const ModalBox& box)
{
    static const QRegularExpression text(
        QStringLiteral(R"(^WriteFile function failed( \(Error: [1-9]\d*\)|\.)$)"));
    return box.kind == ModalBox::Kind::ErrorBox && text.match(box.text).hasMatch();
}

inline const QColor red(255, 0, 0);
inline const QColor grey(128, 128, 128);

inline int shownLampPicture()
{
    const QImage shown = Form1->Image1->picture().toImage();
    for (int k = 0; k < 3; ++k) {
        if (shown == Form1->ImageList1->bitmap(k).toImage())
            return k;
    }
    return -1;
}

// What both windows show of the link.
struct Look {
    bool timer;
    bool reset;
    QColor count;
    QColor selector;
    bool countCaption;
    bool receiveCaption;
    bool up;
    bool down;
    int lampState;
    int lampPicture;
    QString toggle;
    bool refresh;
    bool portList;
    bool setting;

    bool operator==(const Look&) const = default;

    static Look now()
    {
        return {Form1->Timer1->isEnabled(),
                Form1->Button1->isEnabled(),
                Form1->StaticText1->fontColor(),
                Form1->StaticText2->fontColor(),
                Form1->StaticText3->isEnabled(),
                Form1->Label1->isEnabled(),
                Form1->SpeedButton1->isEnabled(),
                Form1->SpeedButton2->isEnabled(),
                LedState[1],
                shownLampPicture(),
                Form2->Button1->text(),
                Form2->Button2->isEnabled(),
                Form2->ComComboBox1->isEnabled(),
                Form1->Button2->isEnabled()};
    }
};

inline const Look connectedLook{true, true, red, red,          true,  true,  true,
                                true, 2,    2,   "Disconnect", false, false, true};
inline const Look disconnectedLook{false, false, grey, grey,      false, false, false,
                                   false, 0,     0,    "Connect", true,  true,  true};

inline void PrintTo(const Look& look, std::ostream* out)
{
    *out << "{timer " << look.timer << ", reset " << look.reset << ", count "
         << look.count.name().toStdString() << ", selector " << look.selector.name().toStdString()
         << ", COUNT " << look.countCaption << ", RECEIVE DATA " << look.receiveCaption << ", up "
         << look.up << ", down " << look.down << ", lamp " << look.lampState << "/"
         << look.lampPicture << ", toggle \"" << look.toggle.toStdString() << "\", refresh "
         << look.refresh << ", port list " << look.portList << ", SETTING " << look.setting << "}";
}

class ConnectionTest : public ::testing::Test {
protected:
    ConnectionTest() { pickPort(line.slavePath()); }

    static void pickPort(const QString& name)
    {
        Form2->ComComboBox1->clear();
        Form2->ComComboBox1->addItem(name);
        Form2->ComComboBox1->setCurrentIndex(0);
    }

    FakeController&
    startController(FakeController::Script script = FakeController::answerLikeController)
    {
        return controller.emplace(line, std::move(script));
    }

    static void clickToggle() { Form2->Button1->click(); }

    static bool connected() { return Form1->ComPort1->Connected(); }

    // Connects to a controller that answers like the real one and waits for its status stream
    // to reach the count display.
    void connectToStreamingController()
    {
        startController();
        clickToggle();
        ASSERT_TRUE(connected());
        ASSERT_TRUE(runEventsUntil([] { return Form1->StaticText1->text() != "88888"; }, 3s));
    }

    PseudoTerminal line;
    ProgramWindows windows;
    RecordingPresenter boxes;
    std::optional<FakeController> controller;
};
