#include "app/Pictures.h"
#include "app/Unit1.h"
#include "support/ProgramWindows.h"
#include "support/Wine.h"

#include <QDir>
#include <QImage>
#include <QVersionNumber>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

// The program's resources as Windows reads them from reeltally.exe: what Explorer, the taskbar,
// a file's Properties and the system's program loader take from the file.
namespace {

const QString program = QDir::toNativeSeparators(QStringLiteral(REELTALLY_PROGRAM));

LPCWSTR wide(const QString& text)
{
    return reinterpret_cast<LPCWSTR>(text.utf16());
}

// The version resource, read as a file's Properties read it.
class VersionInfo {
public:
    explicit VersionInfo(const QString& file)
    {
        DWORD ignored = 0;
        data_.resize(GetFileVersionInfoSizeW(wide(file), &ignored));
        if (!data_.empty() &&
            !GetFileVersionInfoW(wide(file), 0, DWORD(data_.size()), data_.data()))
            data_.clear();
    }

    bool exists() const { return !data_.empty(); }

    const VS_FIXEDFILEINFO* fixed() const
    {
        return static_cast<const VS_FIXEDFILEINFO*>(value(QStringLiteral("\\")));
    }

    // The texts' block, named by the first language and code page the resource lists.
    QString block() const
    {
        const auto* translation =
            static_cast<const WORD*>(value(QStringLiteral("\\VarFileInfo\\Translation")));
        if (!translation)
            return {};
        return QStringLiteral("%1%2")
            .arg(translation[0], 4, 16, QLatin1Char('0'))
            .arg(translation[1], 4, 16, QLatin1Char('0'))
            .toUpper();
    }

    QString text(const char* name) const
    {
        const void* found =
            value(QStringLiteral("\\StringFileInfo\\%1\\%2").arg(block(), QLatin1String(name)));
        return found ? QString::fromWCharArray(static_cast<const wchar_t*>(found)) : QString();
    }

private:
    const void* value(const QString& path) const
    {
        void* found = nullptr;
        UINT length = 0;
        if (data_.empty() || !VerQueryValueW(data_.data(), wide(path), &found, &length) ||
            length == 0)
            return nullptr;
        return found;
    }

    std::vector<BYTE> data_;
};

// The program file loaded for its resources only.
class ResourceFile {
public:
    explicit ResourceFile(const QString& file)
        : module_(LoadLibraryExW(wide(file), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~ResourceFile()
    {
        if (module_)
            FreeLibrary(module_);
    }
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;

    HMODULE module() const { return module_; }

    QStringList iconGroups() const
    {
        QStringList names;
        EnumResourceNamesW(module_, RT_GROUP_ICON, &ResourceFile::addName,
                           reinterpret_cast<LONG_PTR>(&names));
        return names;
    }

    // The pictures' sizes and colour depths that an icon group holds.
    std::vector<std::pair<int, int>> iconSizes(LPCWSTR group) const
    {
#pragma pack(push, 2)
        struct Header {
            WORD reserved, type, count;
        };
        struct Entry {
            BYTE width, height, colours, reserved;
            WORD planes, bitsPerPixel;
            DWORD bytes;
            WORD id;
        };
#pragma pack(pop)
        std::vector<std::pair<int, int>> sizes;
        const HRSRC resource = FindResourceW(module_, group, RT_GROUP_ICON);
        if (!resource)
            return sizes;
        const auto* header =
            static_cast<const Header*>(LockResource(LoadResource(module_, resource)));
        const auto* entries = reinterpret_cast<const Entry*>(header + 1);
        for (int i = 0; i < header->count; ++i) {
            const int width = entries[i].width ? entries[i].width : 256;
            sizes.emplace_back(width, entries[i].bitsPerPixel);
        }
        return sizes;
    }

private:
    static BOOL CALLBACK addName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names)
    {
        reinterpret_cast<QStringList*>(names)->append(
            IS_INTRESOURCE(name) ? QStringLiteral("#%1").arg(quintptr(name))
                                 : QString::fromWCharArray(name));
        return TRUE;
    }

    HMODULE module_;
};

// The share of pixels in which two pictures of the same size differ noticeably.
double differingShare(const QImage& first, const QImage& second)
{
    const QImage a = first.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (a.size() != b.size())
        return 1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            differing += std::abs(qRed(p) - qRed(q)) > 16 || std::abs(qGreen(p) - qGreen(q)) > 16 ||
                         std::abs(qBlue(p) - qBlue(q)) > 16 || std::abs(qAlpha(p) - qAlpha(q)) > 16;
        }
    return double(differing) / (a.width() * a.height());
}

TEST(ProgramResources, theVersionNamesTheProductItsMakerAndTheProjectsVersion)
{
    const VersionInfo version(program);
    ASSERT_TRUE(version.exists()) << "no version resource in " << program.toStdString();

    const VS_FIXEDFILEINFO* fixed = version.fixed();
    ASSERT_TRUE(fixed);
    const QVersionNumber expected = QVersionNumber::fromString(QStringLiteral(REELTALLY_VERSION));
    const QVersionNumber file(
        {int(HIWORD(fixed->dwFileVersionMS)), int(LOWORD(fixed->dwFileVersionMS)),
         int(HIWORD(fixed->dwFileVersionLS)), int(LOWORD(fixed->dwFileVersionLS))});
    EXPECT_EQ(file.normalized(), expected.normalized()) << file.toString().toStdString();
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));

    // U.S. English texts in UTF-16, the block every Windows shows.
    EXPECT_EQ(version.block(), "040904B0");
    EXPECT_EQ(version.text("ProductName"), "REELTALLY");
    EXPECT_EQ(version.text("CompanyName"), REELTALLY_MAKER);
    EXPECT_EQ(version.text("FileVersion"), REELTALLY_VERSION);
    EXPECT_EQ(version.text("ProductVersion"), REELTALLY_VERSION);
    EXPECT_EQ(version.text("OriginalFilename"), "reeltally.exe");
    EXPECT_TRUE(version.text("FileDescription").startsWith("REELTALLY "))
        << version.text("FileDescription").toStdString();
}

TEST(ProgramResources, theCopyrightIsTheLineTheMainWindowShows)
{
    const QString copyright = VersionInfo(program).text("LegalCopyright");
    EXPECT_TRUE(copyright.startsWith(QStringLiteral("Copyright \u00a9 ")))
        << copyright.toStdString();
    ProgramWindows windows;
    EXPECT_TRUE(Form1->Label4->text().endsWith(QStringLiteral("  \u00b7  ") + copyright))
        << Form1->Label4->text().toStdString();
}

// Explorer, the taskbar and shortcuts show the first icon of the file; Qt gives its windows the
// icon named IDI_ICON1.
TEST(ProgramResources, itsOneIconIsTheLogoAtEverySizeWindowsAsksFor)
{
    const ResourceFile file(program);
    ASSERT_TRUE(file.module()) << GetLastError();
    ASSERT_EQ(file.iconGroups(), QStringList({"IDI_ICON1"}));

    std::vector<std::pair<int, int>> sizes = file.iconSizes(L"IDI_ICON1");
    std::sort(sizes.begin(), sizes.end());
    const std::vector<std::pair<int, int>> expected = {{16, 32}, {20, 32}, {24, 32}, {32, 32},
                                                       {40, 32}, {48, 32}, {64, 32}, {256, 32}};
    EXPECT_EQ(sizes, expected);

    for (const auto& [size, bits] : expected) {
        const auto icon = static_cast<HICON>(
            LoadImageW(file.module(), L"IDI_ICON1", IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        ASSERT_TRUE(icon) << size;
        const QImage picture = QImage::fromHICON(icon);
        DestroyIcon(icon);
        EXPECT_EQ(picture.size(), QSize(size, size));
        EXPECT_LT(differingShare(picture, Pictures::logo(size).toImage()), 0.01) << size;
    }
}

// The program's manifest, as the system's loader reads it when it starts the program.
class ProgramManifest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ACTCTXW request{};
        request.cbSize = sizeof(request);
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = wide(program);
        request.lpResourceName = MAKEINTRESOURCEW(1);
        context = CreateActCtxW(&request);
        ASSERT_NE(context, INVALID_HANDLE_VALUE)
            << "the loader refuses the manifest: error " << GetLastError();
    }
    void TearDown() override
    {
        if (context != INVALID_HANDLE_VALUE)
            ReleaseActCtx(context);
    }

    QString setting(LPCWSTR space, LPCWSTR name) const
    {
        wchar_t value[64] = {};
        SIZE_T written = 0;
        if (!QueryActCtxSettingsW(0, context, space, name, value, std::size(value), &written))
            return {};
        return QString::fromWCharArray(value);
    }

    HANDLE context = INVALID_HANDLE_VALUE;
};

TEST_F(ProgramManifest, runsTheProgramAsTheUserWhoStartsIt)
{
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
    SIZE_T written = 0;
    ASSERT_TRUE(QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &level,
                             sizeof(level), &written))
        << GetLastError();
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_FALSE(level.UiAccess);
}

// Supported systems are not among the settings the loader answers for in the same way on every
// version of Windows, so they are read from the manifest's text.
TEST_F(ProgramManifest, declaresWindows10And11)
{
    const ResourceFile file(program);
    const HRSRC resource = FindResourceW(file.module(), MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_TRUE(resource);
    QXmlStreamReader manifest(QByteArray::fromRawData(
        static_cast<const char*>(LockResource(LoadResource(file.module(), resource))),
        int(SizeofResource(file.module(), resource))));
    QStringList systems;
    while (!manifest.atEnd()) {
        if (manifest.readNext() == QXmlStreamReader::StartElement &&
            manifest.name() == QLatin1String("supportedOS"))
            systems << manifest.attributes().value(QLatin1String("Id")).toString();
    }
    EXPECT_FALSE(manifest.hasError()) << manifest.errorString().toStdString();
    // The one identifier of Windows 10 and 11.
    EXPECT_EQ(systems, QStringList({"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}));
}

// Qt 6 makes the process aware of each monitor's DPI (per monitor, version 2) when the
// application starts, unless the manifest has set it before; the manifest sets the same. Wine
// makes every process aware of the DPI before Qt starts, so only Windows shows what Qt set.
TEST_F(ProgramManifest, asksForTheDpiAwarenessQtSetsItself)
{
    EXPECT_EQ(setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
              "PerMonitorV2");
    if (!runsUnderWine()) {
        EXPECT_TRUE(AreDpiAwarenessContextsEqual(GetThreadDpiAwarenessContext(),
                                                 DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    }
}

} // namespace
