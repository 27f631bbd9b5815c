#pragma once

#include "link/FrameReceiver.h"
#include "platform/TComPort.h"
#include "platform/TImageList.h"
#include "platform/TTimer.h"
#include "ui_Unit1.h"

#include <QByteArrayView>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

class TIniFile;

// The main window: the count and selector displays, the receive indicator, RESET, SETTING and
// the two selector arrows. It owns the serial port, the link watchdog timer and the lamp
// pictures. Its methods live beside the concern they serve: the link handlers in link/, the
// watchdog and exit in connection/.
class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    TImageList* ImageList1;
    TComPort* ComPort1;
    TTimer* Timer1;

    void ComPort1RxChar(QObject* Sender, int Count);
    void DataReceived(std::span<const std::uint8_t> Frame);
    void Config(std::uint8_t code, std::int32_t value);
    void Timer1Timer(QObject* Sender);
    void Button2Click(QObject* Sender);
    void FormCreate(QObject* Sender);
    void FormClose(QObject* Sender);
    void Button1Click(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);
    void SpeedButton2Click(QObject* Sender);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectHandlers();
};

// The receive indicator's image index: 0 off (grey), 1 lit (bright red), 2 dim (dark red).
enum LedImage : std::uint8_t { LedOff = 0, LedLit = 1, LedDim = 2 };

// Sets indicator n to image k; indicator 1 is the receive lamp Image1.
void SetLed(std::uint8_t n, std::uint8_t k);

// Puts in the receive lamp's accessible value what the lamp now tells (receiveLampState): on every
// change of its picture, and on the watchdog's ticks, which notice the status messages stopping.
void updateReceiveLampValue();

// The main window's module-level state. Only the main thread touches it.
extern TForm1* Form1;
extern ReceiveState Receiver;
extern std::array<std::uint8_t, 2> LedState; // indexed by indicator number; only 1 exists
extern std::uint32_t LastBlinkTick;
extern std::int32_t WatchdogCount;
extern std::unique_ptr<TIniFile> IniFile;
