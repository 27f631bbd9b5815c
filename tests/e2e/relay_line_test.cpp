#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The Windows suites' line relay, seen from its client's side as the Windows build's
// pseudo-terminal sees it, with the program's side played here on the linked slave.

namespace {

using namespace std::chrono_literals;

struct Frame {
    char type;
    QByteArray payload;
};

class Socket {
public:
    explicit Socket(quint16 port)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Socket() { close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool connected() const { return connected_; }
    void send(const QByteArray& bytes) { ::send(fd_, bytes.constData(), size_t(bytes.size()), 0); }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // The next frame, or nothing when none came in time or the relay closed the connection.
    std::optional<Frame> frame(std::chrono::milliseconds timeout = 2s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (received_.size() < 3 || received_.size() < 3 + payloadLength()) {
            if (!receiveUntil(end))
                return std::nullopt;
        }
        // The event's time, the first eight bytes, is left out.
        Frame frame{received_[0], received_.mid(3 + 8, payloadLength() - 8)};
        received_.remove(0, 3 + payloadLength());
        return frame;
    }

    bool closedByTheRelay(std::chrono::milliseconds timeout = 2s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (receiveUntil(end)) {
        }
        return closedByPeer_;
    }

private:
    qsizetype payloadLength() const { return quint8(received_[1]) << 8 | quint8(received_[2]); }

    bool receiveUntil(std::chrono::steady_clock::time_point end)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd fd{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, int(left.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        closedByPeer_ = n == 0;
        if (n <= 0)
            return false;
        received_.append(buffer, n);
        return true;
    }

    int fd_;
    bool connected_ = false;
    bool closedByPeer_ = false;
    QByteArray received_;
};

QByteArray readSlave(int slave, std::chrono::milliseconds timeout = 2s)
{
    pollfd fd{slave, POLLIN, 0};
    if (::poll(&fd, 1, int(timeout.count())) <= 0)
        return {};
    char buffer[256];
    const ssize_t n = ::read(slave, buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
}

class LineRelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // In a process group of its own, as the session starts it: a signal of the relay's to
        // its group reaches no one else.
        relay.setChildProcessModifier([] { ::setpgid(0, 0); });
        relay.start(QStringLiteral(REELTALLY_LINE_RELAY_PROGRAM),
                    {dosdevices.path(), addressFile, QStringLiteral(REELTALLY_SIM_PROGRAM)});
        ASSERT_TRUE(relay.waitForStarted()) << relay.errorString().toStdString();
        for (int i = 0; i < 250 && !QFileInfo::exists(addressFile); ++i)
            QThread::msleep(20);
        QFile file(addressFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.permissions() &
                      ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                  QFile::Permissions())
            << "only its user may read the token";
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        ASSERT_EQ(fields.size(), 2);
        port = fields[0].toUShort();
        token = fields[1];
    }

    void TearDown() override
    {
        relay.terminate();
        relay.waitForFinished();
    }

    QStringList linked() const
    {
        return QDir(dosdevices.path()).entryList({"com*"}, QDir::AllEntries | QDir::System);
    }

    QTemporaryDir dosdevices;
    const QString addressFile = dosdevices.filePath(QStringLiteral("line-relay"));
    QProcess relay;
    quint16 port = 0;
    QByteArray token;
};

TEST_F(LineRelay, aClientWithoutTheTokenGetsNoLineAndIsSentAway)
{
    for (const QByteArray& wrong : {QByteArray(token.size(), '0'), token.left(8), QByteArray()}) {
        Socket client(port);
        ASSERT_TRUE(client.connected());
        client.send(wrong + '\n');
        EXPECT_TRUE(client.closedByTheRelay()) << wrong.toStdString();
    }
    EXPECT_TRUE(linked().isEmpty());
}

TEST_F(LineRelay, theClientPlaysTheMasterOfAPseudoTerminalLinkedAsACOMPort)
{
    Socket client(port);
    ASSERT_TRUE(client.connected());
    client.send(token + '\n');
    const std::optional<Frame> named = client.frame();
    ASSERT_TRUE(named);
    EXPECT_EQ(named->type, 'P');
    EXPECT_EQ(named->payload, "COM250");
    ASSERT_EQ(linked(), QStringList{"com250"});
    const QString link = dosdevices.filePath(QStringLiteral("com250"));
    EXPECT_TRUE(QFileInfo(link).symLinkTarget().startsWith(QStringLiteral("/dev/pts/")));

    const int slave = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    client.send(QByteArray("W\x00\x02\x01\x00", 5));
    EXPECT_EQ(readSlave(slave), QByteArray("\x01\x00", 2));
    // Asked what the master side has got, the relay answers after what the program wrote.
    ASSERT_EQ(::write(slave, "\x80\x7f\xff", 3), 3);
    // The terminal hands the bytes to its master side a moment after the write.
    QThread::msleep(10);
    client.send(QByteArray("S\x00\x00", 3));
    const std::optional<Frame> data = client.frame();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->type, 'D');
    EXPECT_EQ(data->payload, "\x80\x7f\xff");
    const std::optional<Frame> answer = client.frame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, 'S');

    ::close(slave);
    const std::optional<Frame> closed = client.frame();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->type, 'C');

    // The controller hangs up: the program's side reads the end of the line.
    const int reopened = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(reopened, 0);
    client.close();
    pollfd fd{reopened, POLLIN, 0};
    ASSERT_GT(::poll(&fd, 1, 2000), 0);
    char byte;
    EXPECT_LE(::read(reopened, &byte, 1), 0);
    ::close(reopened);
    for (int i = 0; i < 100 && !linked().isEmpty(); ++i)
        QThread::msleep(20);
    EXPECT_TRUE(linked().isEmpty());
}

// Once the simulator has ended and been reaped, its pid may be another process's, and 0 would
// signal the relay's whole process group, which SIGUSR1 ends.
TEST_F(LineRelay, aSimulatorsEndIsToldAndNothingIsSignalledAfterIt)
{
    Socket client(port);
    ASSERT_TRUE(client.connected());
    client.send(token + " sim --hang-up-after 0.3\n");
    const std::optional<Frame> named = client.frame(5s);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->type, 'P');
    EXPECT_EQ(named->payload, "COM250");

    // Its line monitor, up to the first frame of another kind.
    QByteArray lineMonitor;
    Frame end{};
    for (;;) {
        const std::optional<Frame> frame = client.frame(5s);
        ASSERT_TRUE(frame) << lineMonitor.toStdString();
        if (frame->type != 'L') {
            end = *frame;
            break;
        }
        lineMonitor += frame->payload;
    }
    EXPECT_TRUE(lineMonitor.contains("hung up the line")) << lineMonitor.toStdString();
    EXPECT_EQ(end.type, 'E');
    EXPECT_EQ(end.payload, QByteArray(1, '\0')) << "its exit status";

    client.send(QByteArray("K\x00\x01"
                           "1"
                           "K\x00\x01"
                           "2"
                           "H\x00\x00",
                           11));
    const std::optional<Frame> held = client.frame();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->type, 'H');
    EXPECT_EQ(held->payload, "0");
    EXPECT_FALSE(relay.waitForFinished(200)) << "the relay has ended";
}

} // namespace
