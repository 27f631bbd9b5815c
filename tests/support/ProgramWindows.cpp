#include "ProgramWindows.h"

#include "ProgramState.h"
#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "platform/TIniFile.h"

ProgramWindows::ProgramWindows() {
    resetProgramState();
    mainWindow_ = std::make_unique<TForm1>();
    Form1 = mainWindow_.get();
    settingsWindow_ = std::make_unique<TForm2>();
    Form2 = settingsWindow_.get();
}

ProgramWindows::~ProgramWindows() {
    settingsWindow_.reset();
    Form2 = nullptr;
    mainWindow_.reset();
    Form1 = nullptr;
    IniFile.reset();
    resetProgramState();
}
