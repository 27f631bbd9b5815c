#include "app/Pictures.h"
#include "app/Unit1.h"
#include "support/ProgramWindows.h"
#include "support/WindowPixels.h"

#include <QBitmap>
#include <QLabel>
#include <QPaintEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The main window shown, and what its screen shows.
class ReceiveLamp : public ::testing::Test {
protected:
    ReceiveLamp()
    {
        Form1->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form1));
    }

    static QImage onTheScreen()
    {
        QCoreApplication::processEvents();
        return shownOnTheScreen(*Form1);
    }

    // The screen with the lamp's picture drawn as a label draws a picture with a mask, over the
    // group box that the label lets show through, in the lamp's place.
    static QImage withTheReferenceLamp(const QPixmap& picture)
    {
        QPixmap masked = picture;
        const QColor transparent = picture.toImage().pixelColor(0, picture.height() - 1);
        masked.setMask(masked.createMaskFromColor(transparent, Qt::MaskInColor));
        QLabel reference(Form1->Image1->parentWidget());
        reference.setGeometry(Form1->Image1->geometry());
        reference.setPixmap(masked);
        Form1->Image1->hide();
        reference.show();
        const QImage shown = onTheScreen();
        Form1->Image1->show();
        return shown;
    }

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    };

    ProgramWindows windows;
};

// Every picture of the lamp, also after what lies beneath it has changed, at the scale of the
// screen the suite runs on.
TEST_F(ReceiveLamp, looksOnTheScreenAsItsPictureDrawnTransparentOverTheGroupBox)
{
    const auto everyPicture = [](const std::string& after) {
        const std::pair<const char*, QPixmap> pictures[] = {
            {"designed", Pictures::designedLamp()},
            {"off", Form1->ImageList1->bitmap(LedOff)},
            {"lit", Form1->ImageList1->bitmap(LedLit)},
            {"dim", Form1->ImageList1->bitmap(LedDim)},
        };
        for (const auto& [name, picture] : pictures) {
            Form1->Image1->setPicture(picture);
            const QImage shown = onTheScreen();
            EXPECT_TRUE(shown == withTheReferenceLamp(picture)) << name << " " << after;
        }
    };
    everyPicture("as designed");
    QPalette colours = Form1->palette();
    colours.setColor(QPalette::Window, QColor(180, 200, 230));
    Form1->setPalette(colours);
    everyPicture("with a new window colour");
    // Onto the group box's frame, which then shows at its corners.
    Form1->Image1->move(0, Form1->Image1->y());
    everyPicture("moved");
    Form1->GroupBox1->setEnabled(false);
    everyPicture("with the group box disabled");
}

// Once each picture has been made, only the lamp itself is painted when it blinks: the group box
// beneath it is not.
TEST_F(ReceiveLamp, aNewPictureRepaintsTheLampAloneNotTheGroupBoxBeneath)
{
    for (const std::uint8_t state : {LedOff, LedLit, LedDim})
        SetLed(1, state);
    QCoreApplication::processEvents();
    PaintCounter lamp;
    PaintCounter groupBox;
    Form1->Image1->installEventFilter(&lamp);
    Form1->GroupBox1->installEventFilter(&groupBox);
    for (const std::uint8_t state : {LedDim, LedLit, LedDim, LedLit, LedOff}) {
        SetLed(1, state);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(lamp.paints, 5);
    EXPECT_EQ(groupBox.paints, 0);
}

} // namespace
