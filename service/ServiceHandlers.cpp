#include "connection/Unit2.h"

void TForm2::Edit1KeyPress(QObject* /*Sender*/, char16_t& /*Key*/) {}

void TForm2::Edit2KeyPress(QObject* /*Sender*/, char16_t& /*Key*/) {}
