#include "platform/PortEnumeration.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A tty class folder as sysfs shows it, and the device nodes beside it.
class TerminalTree {
public:
    enum class Device { none, present };

    TerminalTree()
    {
        fs::create_directories(terminals());
        fs::create_directories(nodes());
    }

    void add(const std::string& name, Device device, std::optional<int> uartType, bool node)
    {
        const fs::path terminal = terminals() / name;
        fs::create_directories(terminal);
        if (device == Device::present) {
            fs::create_directories(root() / "devices" / name);
            fs::create_directory_symlink(root() / "devices" / name, terminal / "device");
        }
        if (uartType)
            std::ofstream(terminal / "type") << *uartType << '\n';
        if (node)
            std::ofstream(nodes() / name);
    }

    fs::path terminals() const { return root() / "class"; }
    fs::path nodes() const { return root() / "dev"; }

private:
    fs::path root() const { return directory_.path().toStdString(); }

    QTemporaryDir directory_;
};

TEST(SerialPortList, holdsTheTerminalsWithASerialDeviceBehindThemAndANode)
{
    TerminalTree tree;
    using Device = TerminalTree::Device;
    tree.add("ttyS0", Device::present, 4, true);     // a UART that answered
    tree.add("ttyS1", Device::present, 0, true);     // a slot the driver reserved
    tree.add("ttyUSB0", Device::present, {}, true);  // a USB adapter: no UART type
    tree.add("ttyACM0", Device::present, {}, false); // gone from /dev
    tree.add("tty1", Device::none, {}, true);        // a virtual console
    tree.add("console", Device::none, {}, true);

    QStringList ports = serialPortsIn(QString::fromStdString(tree.terminals()),
                                      QString::fromStdString(tree.nodes()));
    ports.sort();
    EXPECT_EQ(ports, QStringList({"ttyS0", "ttyUSB0"}));
}

TEST(SerialPortList, isEmptyWithoutATerminalClass)
{
    EXPECT_TRUE(serialPortsIn("/nonexistent/class/tty", "/dev").isEmpty());
}

} // namespace
