#pragma once

#include <memory>

class TForm1;
class TForm2;

// The program's two windows, created in the program's order: the module-level state at its
// program-start values, then the main window Form1, then the hidden settings window Form2 (whose
// creation reads the settings file and may auto-connect). Destroying it destroys both windows,
// releases IniFile and clears Form1 and Form2.
class ProgramWindows {
public:
    ProgramWindows();
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

private:
    std::unique_ptr<TForm1> mainWindow_;
    std::unique_ptr<TForm2> settingsWindow_;
};
