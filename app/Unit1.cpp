#include "app/Unit1.h"

#include "app/Fonts.h"
#include "app/Pictures.h"
#include "platform/Dispatch.h"
#include "platform/TIniFile.h"
#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>

TForm1* Form1 = nullptr;
ReceiveState Receiver;
std::array<std::uint8_t, 2> LedState{};
std::uint32_t LastBlinkTick = 0;
std::int32_t WatchdogCount = 0;
std::unique_ptr<TIniFile> IniFile;

namespace {

// A fixed single border with the system menu, minimise and close: no maximise, no resizing.
constexpr Qt::WindowFlags mainWindowFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// The window's outer top-left corner on the screen, as designed.
constexpr QPoint designedPosition(304, 65);

constexpr int logoResolution = 128;

QString versionLine()
{
    return QStringLiteral("Version %1  \u00b7  %2")
        .arg(QStringLiteral(REELTALLY_VERSION), QStringLiteral(REELTALLY_COPYRIGHT));
}

// One for the process: each main window built with an icon of its own left Qt's copies of it,
// scaled to the title bar's sizes, behind in Qt's pixmap cache.
const QIcon& logoIcon()
{
    static const QIcon icon(Pictures::logo(logoResolution));
    return icon;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
    , ImageList1(new TImageList(Pictures::lampSize, Pictures::lampBackground))
    , ComPort1(new TComPort(this))
    , Timer1(new TTimer(this))
{
    // The program's main window is Form1 from its creation on.
    Form1 = this;
    installFontFallbacks();
    setupUi(this);
    setWindowFlags(mainWindowFlags);
    openOnScreen(*this, designedPosition);
    setWindowIcon(logoIcon());

    StaticText1->setFont(displayFont(StaticText1->font()));
    StaticText2->setFont(displayFont(StaticText2->font()));
    for (const QPixmap& lamp : Pictures::lamps())
        ImageList1->add(lamp);
    Image1->setPicture(Pictures::designedLamp());
    updateReceiveLampValue();
    Image2->setPicture(Pictures::logo(logoResolution));
    Image2->setAccessibleName(QStringLiteral(REELTALLY_MAKER));
    SpeedButton1->setGlyph(Pictures::upArrow());
    SpeedButton2->setGlyph(Pictures::downArrow());
    Label4->setText(versionLine());

    Timer1->setInterval(400);
    connectHandlers();
    dispatch([this] { FormCreate(this); });
}

TForm1::~TForm1()
{
    delete ImageList1;
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::connectHandlers()
{
    ComPort1->OnRxChar = [this](QObject* sender, int count) { ComPort1RxChar(sender, count); };
    Timer1->OnTimer = [this](QObject* sender) { Timer1Timer(sender); };
    connect(Button1, &QPushButton::clicked, this,
            [this] { dispatch([this] { Button1Click(Button1); }); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { dispatch([this] { Button2Click(Button2); }); });
    connect(SpeedButton1, &TSpeedButton::clicked, this,
            [this] { dispatch([this] { SpeedButton1Click(SpeedButton1); }); });
    connect(SpeedButton2, &TSpeedButton::clicked, this,
            [this] { dispatch([this] { SpeedButton2Click(SpeedButton2); }); });
}

// Closing the main window ends the program. While a modal window (the settings window, a box) is
// shown the main window takes no input, and a close request is input like any other.
void TForm1::closeEvent(QCloseEvent* event)
{
    if (QApplication::activeModalWidget()) {
        event->ignore();
        return;
    }
    dispatch([this] { FormClose(this); });
    event->accept();
    QCoreApplication::quit();
}
