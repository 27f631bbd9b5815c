// Prints what Windows knows of the installed products of an upgrade code, as "Apps & features"
// reads it from Windows Installer, and of the Start menu's entry of a name, the user's own
// ("shortcut...") and the one for all users ("common-shortcut..."), one "key=value" a line, for
// the installer's check:
//
//   installed_product UPGRADE_CODE SHORTCUT_NAME
//
// Paths are Windows paths; a product or entry that is missing prints nothing of its own.
// The system's other headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <msi.h>
#include <shlobj.h>
#include <shobjidl.h>
// clang-format on
#include <cstdio>
#include <string>

namespace {

void print(const wchar_t* key, const std::wstring& value)
{
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, value.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(bytes > 0 ? bytes - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, value.c_str(), -1, text.data(), bytes, nullptr, nullptr);
    std::printf("%ls=%s\n", key, text.c_str());
}

std::wstring productInfo(const wchar_t* product, const wchar_t* property)
{
    wchar_t value[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    return MsiGetProductInfoW(product, property, value, &length) == ERROR_SUCCESS ? value : L"";
}

void printProducts(const wchar_t* upgradeCode)
{
    wchar_t product[39] = {};
    int count = 0;
    for (DWORD i = 0; MsiEnumRelatedProductsW(upgradeCode, 0, i, product) == ERROR_SUCCESS; ++i) {
        ++count;
        print(L"product", product);
        print(L"name", productInfo(product, INSTALLPROPERTY_INSTALLEDPRODUCTNAME));
        print(L"version", productInfo(product, INSTALLPROPERTY_VERSIONSTRING));
        print(L"publisher", productInfo(product, INSTALLPROPERTY_PUBLISHER));
        print(L"icon", productInfo(product, INSTALLPROPERTY_PRODUCTICON));
    }
    print(L"products", std::to_wstring(count));
}

void printShortcut(REFKNOWNFOLDERID folder, const std::wstring& prefix, const wchar_t* name)
{
    PWSTR programs = nullptr;
    if (FAILED(SHGetKnownFolderPath(folder, 0, nullptr, &programs)))
        return;
    const std::wstring file = std::wstring(programs) + L"\\" + name + L".lnk";
    CoTaskMemFree(programs);
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    print(prefix.c_str(), file);

    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return;
    IPersistFile* persisted = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persisted)))) {
        if (SUCCEEDED(persisted->Load(file.c_str(), STGM_READ))) {
            wchar_t value[MAX_PATH] = {};
            if (SUCCEEDED(link->GetPath(value, MAX_PATH, nullptr, SLGP_RAWPATH)))
                print((prefix + L"-target").c_str(), value);
            if (SUCCEEDED(link->GetWorkingDirectory(value, MAX_PATH)))
                print((prefix + L"-directory").c_str(), value);
        }
        persisted->Release();
    }
    link->Release();
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: installed_product UPGRADE_CODE SHORTCUT_NAME\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    printProducts(argv[1]);
    printShortcut(FOLDERID_Programs, L"shortcut", argv[2]);
    printShortcut(FOLDERID_CommonPrograms, L"common-shortcut", argv[2]);
    CoUninitialize();
    return 0;
}
