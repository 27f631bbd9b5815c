#include "app/Unit1.h"

#include "app/Pictures.h"
#include "platform/Dispatch.h"
#include "platform/TIniFile.h"

#include <QCloseEvent>

TForm1* Form1 = nullptr;
ReceiveState Receiver;
std::array<std::uint8_t, 2> LedState{};
std::uint32_t LastBlinkTick = 0;
std::int32_t WatchdogCount = 0;
std::unique_ptr<TIniFile> IniFile;

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
    , ImageList1(new TImageList(LampPictures::size, LampPictures::background))
    , ComPort1(new TComPort(this))
    , Timer1(new TTimer(this))
{
    setupUi(this);
    for (const QPixmap& lamp : LampPictures::draw())
        ImageList1->add(lamp);
    Image1->setPicture(LampPictures::designed());
    Timer1->setInterval(400);
    connectHandlers();
    dispatch([this] { FormCreate(this); });
}

TForm1::~TForm1() { delete ImageList1; }

void TForm1::connectHandlers()
{
    ComPort1->OnRxChar = [this](QObject* sender, int count) { ComPort1RxChar(sender, count); };
    Timer1->OnTimer = [this](QObject* sender) { Timer1Timer(sender); };
    connect(Button1, &QPushButton::clicked, this, [this] { dispatch([this] { Button1Click(Button1); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { dispatch([this] { Button2Click(Button2); }); });
    connect(SpeedButton1, &TSpeedButton::clicked, this,
            [this] { dispatch([this] { SpeedButton1Click(SpeedButton1); }); });
    connect(SpeedButton2, &TSpeedButton::clicked, this,
            [this] { dispatch([this] { SpeedButton2Click(SpeedButton2); }); });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    dispatch([this] { FormClose(this); });
    event->accept();
}
