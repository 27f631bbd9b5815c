#include "ProgramWindows.h"

#include "ProgramState.h"
#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "platform/TIniFile.h"

ProgramWindows::ProgramWindows(const QString& settingsFile)
    : settingsFile_(settingsFile.isEmpty() ? directory_.filePath(QStringLiteral("reeltally.ini"))
                                           : settingsFile)
{
    resetModuleState();
    mainWindow_ = std::make_unique<TForm1>();
    Form1 = mainWindow_.get();
    // The main window's creation opened the file beside the test executable; use the test's own.
    IniFile = std::make_unique<TIniFile>(settingsFile_);
    // The settings window sets Form2 itself, before its creation handler may auto-connect.
    settingsWindow_ = std::make_unique<TForm2>();
}

ProgramWindows::~ProgramWindows()
{
    settingsWindow_.reset();
    Form2 = nullptr;
    mainWindow_.reset();
    Form1 = nullptr;
    IniFile.reset();
    resetModuleState();
}
