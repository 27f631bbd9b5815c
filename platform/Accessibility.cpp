#include "platform/Accessibility.h"

#include "platform/TImage.h"
#include "platform/TStaticText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <chrono>
#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr auto announcementInterval = 1s;

std::function<void(QAccessibleEvent&)> standInForAssistiveTechnology;

bool assistiveTechnologyRuns()
{
    return standInForAssistiveTechnology || QAccessible::isActive();
}

void tellAssistiveTechnology(QAccessibleEvent& event)
{
    if (standInForAssistiveTechnology)
        standInForAssistiveTechnology(event);
    else
        QAccessible::updateAccessibility(&event);
}

// A control that shows a value in one line. The value is also its text, read-only: AT-SPI has no
// value in words but a text, and screen readers read a label by its text.
class AccessibleValue : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    AccessibleValue(QWidget* control, QAccessible::Role role)
        : QAccessibleWidget(control, role)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return value();
        return QAccessibleWidget::text(kind);
    }

    QString text(int startOffset, int endOffset) const override
    {
        return value().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(value().size()); }

    // Nothing to select, no cursor, no characters' places or attributes of their own.
    void selection(int /*selectionIndex*/, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int /*startOffset*/, int /*endOffset*/) override {}
    void removeSelection(int /*selectionIndex*/) override {}
    void setSelection(int /*selectionIndex*/, int /*startOffset*/, int /*endOffset*/) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int /*position*/) override {}
    QRect characterRect(int /*offset*/) const override { return {}; }
    int offsetAtPoint(const QPoint& /*point*/) const override { return -1; }
    void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

protected:
    virtual QString value() const = 0;
};

// Its value is its text; without a name of its own, that text names it too, as a label's does.
class AccessibleStaticText : public AccessibleValue {
public:
    explicit AccessibleStaticText(TStaticText* control)
        : AccessibleValue(control, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const QString text = AccessibleValue::text(kind);
        return kind == QAccessible::Name && text.isEmpty() ? value() : text;
    }

private:
    QString value() const override { return static_cast<const TStaticText*>(object())->text(); }
};

// A picture; its value, where it has one, says what it shows.
class AccessibleImage : public AccessibleValue {
public:
    explicit AccessibleImage(TImage* control)
        : AccessibleValue(control, QAccessible::Graphic)
    {
    }

private:
    QString value() const override
    {
        return static_cast<const TImage*>(object())->accessibleValue();
    }
};

QAccessibleInterface* accessibleControl(const QString& className, QObject* object)
{
    // A window of a plain widget is a window to assistive technology, as Windows' own windows are:
    // Qt gives it no role of its own, and a screen reader announces no window when it opens.
    if (className == QLatin1StringView("QWidget") && static_cast<QWidget*>(object)->isWindow())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (className == QLatin1StringView("TStaticText"))
        return new AccessibleStaticText(static_cast<TStaticText*>(object));
    if (className == QLatin1StringView("TImage"))
        return new AccessibleImage(static_cast<TImage*>(object));
    return nullptr;
}

} // namespace

void installAccessibleControls()
{
    QAccessible::installFactory(accessibleControl);
}

void setAssistiveTechnology(std::function<void(QAccessibleEvent&)> listener)
{
    standInForAssistiveTechnology = std::move(listener);
}

ValueAnnouncer::ValueAnnouncer(QWidget& control)
    : control_(control)
{
    quiet_.setSingleShot(true);
    quiet_.setInterval(announcementInterval);
    QObject::connect(&quiet_, &QTimer::timeout, &quiet_, [this] {
        if (std::exchange(pending_, false))
            announce(announced_,
                     QAccessible::queryAccessibleInterface(&control_)->text(QAccessible::Value));
    });
}

void ValueAnnouncer::changed(const QString& before, const QString& after)
{
    if (!assistiveTechnologyRuns())
        return;
    if (quiet_.isActive())
        pending_ = true;
    else
        announce(before, after);
}

// As a change of the whole text, the way AT-SPI and UI Automation tell a text's change.
void ValueAnnouncer::announce(const QString& before, const QString& after)
{
    if (before == after)
        return;
    QAccessibleTextUpdateEvent event(&control_, 0, before, after);
    tellAssistiveTechnology(event);
    announced_ = after;
    quiet_.start();
}
