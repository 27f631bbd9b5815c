// What assistive technology reads of the settings window, through Qt's accessibility interfaces.

#include "connection/Unit2.h"
#include "support/ProgramWindows.h"
#include "support/QtPrinters.h"

#include <QAccessible>
#include <QGroupBox>
#include <gtest/gtest.h>

namespace {

QAccessibleInterface* accessibleOf(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

bool isLabelledBy(QWidget* control, QWidget* label)
{
    for (const auto& [labelling, relation] : accessibleOf(control)->relations(QAccessible::Label))
        if (labelling == accessibleOf(label))
            return true;
    return false;
}

TEST(SettingsWindowAccessibility, theDeviceFieldsAreNamedAndLabelledByTheirCaptions)
{
    ProgramWindows windows;
    const struct {
        QWidget* field;
        QWidget* caption;
        QString name;
    } fields[] = {
        {Form2->Edit1, Form2->Label1, "Serial Number:"},
        {Form2->Edit2, Form2->Label2, "Warranty Start:"},
    };
    for (const auto& f : fields) {
        const std::string which = f.field->objectName().toStdString();
        EXPECT_EQ(accessibleOf(f.field)->role(), QAccessible::EditableText) << which;
        EXPECT_EQ(accessibleOf(f.field)->text(QAccessible::Name), f.name) << which;
        EXPECT_TRUE(isLabelledBy(f.field, f.caption)) << which;
    }
}

// Qt names a port list on Windows by its label, on Linux by the picked port, where the label
// comes through the relation alone.
TEST(SettingsWindowAccessibility, thePortListIsLabelledByItsGroup)
{
    ProgramWindows windows;
    EXPECT_EQ(accessibleOf(Form2->ComComboBox1)->role(), QAccessible::ComboBox);
    EXPECT_TRUE(isLabelledBy(Form2->ComComboBox1, Form2->GroupBox4));
    EXPECT_EQ(accessibleOf(Form2->GroupBox4)->text(QAccessible::Name), "Communication");
#ifdef Q_OS_WIN
    EXPECT_EQ(accessibleOf(Form2->ComComboBox1)->text(QAccessible::Name), "Communication");
#endif
}

} // namespace
