#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

class TForm1;
class TForm2;

// The program's two windows, created in the program's order: the module-level variables at their
// program-start values, then the main window Form1, then the hidden settings window Form2 (whose
// creation reads the settings file and may auto-connect). The settings file is the one given, or
// one that does not exist yet in a fresh directory, so no test reads another's settings.
// Destroying it destroys both windows, releases IniFile, clears Form1 and Form2 and resets the
// module-level variables. The replaceable sources (ticks, modal boxes, port names) stay as the
// test set them, before or after: their owners restore them.
class ProgramWindows {
public:
    explicit ProgramWindows(const QString& settingsFile = {});
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    const QString& settingsFile() const { return settingsFile_; }

private:
    QTemporaryDir directory_;
    QString settingsFile_;
    std::unique_ptr<TForm1> mainWindow_;
    std::unique_ptr<TForm2> settingsWindow_;
};
