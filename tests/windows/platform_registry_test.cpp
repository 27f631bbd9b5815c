#include "platform/PortEnumeration.h"
#include "support/QtPrinters.h"

#include <QComboBox>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

// A registry key of the test's own under HKEY_LOCAL_MACHINE, removed again afterwards.
class TestKey {
public:
    TestKey()
        : path_(QStringLiteral("SOFTWARE\\ReelTallyTest%1").arg(QCoreApplication::applicationPid()))
    {
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide(path_), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key_, nullptr);
    }
    ~TestKey()
    {
        RegCloseKey(key_);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, wide(path_));
    }

    const QString& path() const { return path_; }

    void add(const QString& name, const QString& data, bool terminated = true)
    {
        const DWORD bytes = DWORD((data.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
        ASSERT_EQ(RegSetValueExW(key_, wide(name), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(data.utf16()), bytes),
                  ERROR_SUCCESS);
    }

private:
    static LPCWSTR wide(const QString& text) { return reinterpret_cast<LPCWSTR>(text.utf16()); }

    QString path_;
    HKEY key_ = nullptr;
};

TEST(RegistryPortList, holdsEachValuesDataWithoutItsTerminatingZero)
{
    TestKey key;
    key.add(QStringLiteral("\\Device\\Serial0"), QStringLiteral("COM3"));
    key.add(QStringLiteral("\\Device\\VCP0"), QStringLiteral("COM10"), false);
    std::optional<QStringList> ports = serialPortsUnder(key.path());
    ASSERT_TRUE(ports);
    ports->sort();
    EXPECT_EQ(*ports, QStringList({"COM10", "COM3"}));
}

TEST(RegistryPortList, endsAtAValueThatDoesNotFitTheBuffers)
{
    TestKey key;
    key.add(QStringLiteral("\\Device\\Long"), QString(200, QLatin1Char('C')));
    EXPECT_EQ(serialPortsUnder(key.path()), QStringList());
}

TEST(RegistryPortList, isMissingWhenTheKeyCannotBeOpened)
{
    EXPECT_EQ(serialPortsUnder(QStringLiteral("SOFTWARE\\ReelTallyNoSuchKey")), std::nullopt);
}

TEST(RegistryPortList, isTheSystemsSerialPortMapWhenNoOtherSourceIsSet)
{
    // Wine, like Windows, keeps the map; its values name the ports.
    QComboBox list;
    list.addItem(QStringLiteral("stale"));
    enumeratePorts(list);
    const std::optional<QStringList> system =
        serialPortsUnder(QStringLiteral("HARDWARE\\DEVICEMAP\\SERIALCOMM"));
    ASSERT_TRUE(system);
    EXPECT_EQ(list.count(), system->size());
    EXPECT_EQ(list.findText(QStringLiteral("stale")), -1);
}

} // namespace
