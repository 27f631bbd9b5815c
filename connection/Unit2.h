#pragma once

#include "ui_Unit2.h"

#include <QWidget>

// The settings window: the port list, Connect/Disconnect, Auto Connect, OK, and the device's
// serial number and warranty start date. Created once, hidden; closing it only hides it.
class TForm2 : public QWidget, public Ui::TForm2 {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    void FormCreate(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Edit1KeyPress(QObject* Sender, char16_t& Key);
    void Edit2KeyPress(QObject* Sender, char16_t& Key);

private:
    void connectHandlers();
};

// Set while the settings window exists, from before its creation handler runs.
extern TForm2* Form2;
