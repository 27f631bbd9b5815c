#include "connection/Unit2.h"

#include "platform/Dispatch.h"
#include "platform/WindowPlacement.h"

TForm2* Form2 = nullptr;

namespace {

// The designed sizes fit the designed font. The font that stands in for it is wider, so a text
// that its control would clip grows it to the right, where the form leaves room.
void growToText(QWidget& control)
{
    if (control.width() < control.sizeHint().width())
        control.resize(control.sizeHint().width(), control.height());
}

// A form description cannot express the border: fixed single, system menu and close box only. A
// dialog, so that the window manager keeps it above the main window while it is shown.
constexpr Qt::WindowFlags borderFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                        Qt::MSWindowsFixedSizeDialogHint;

} // namespace

TForm2::TForm2(QWidget* parent)
    : QWidget(parent, borderFlags)
{
    // The creation handler may auto-connect, and the connection reaches this window through Form2.
    Form2 = this;
    setupUi(this);
    // The form description's position is the window's, frame included; uic applies only its size.
    openOnScreen(*this, QPoint(112, 168));
    setBackgroundRole(QPalette::Button);
    // While shown it takes the main window's input, closing included, and the main window keeps
    // every control's look and goes on showing the link; a disabled main window would be greyed.
    setWindowModality(Qt::ApplicationModal);
    // Only the main window's closing ends the program; this one only hides.
    setAttribute(Qt::WA_QuitOnClose, false);
    for (QWidget* control : std::initializer_list<QWidget*>{Label1, Label2, CheckBox1})
        growToText(*control);
    connectHandlers();
    dispatch([this] { FormCreate(this); });
}

TForm2::~TForm2()
{
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::connectHandlers()
{
    connect(Button1, &QPushButton::clicked, this,
            [this] { dispatch([this] { Button1Click(Button1); }); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { dispatch([this] { Button2Click(Button2); }); });
    connect(Button3, &QPushButton::clicked, this,
            [this] { dispatch([this] { Button3Click(Button3); }); });
    Edit1->OnKeyPress = [this](QObject* sender, char16_t& key) { Edit1KeyPress(sender, key); };
    Edit2->OnKeyPress = [this](QObject* sender, char16_t& key) { Edit2KeyPress(sender, key); };
}
