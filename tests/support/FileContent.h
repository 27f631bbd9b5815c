#pragma once

#include <QByteArray>
#include <QString>

// Writes a file whole, failing the test when it cannot.
void store(const QString& path, const QByteArray& content);
// A file's bytes, or none when it cannot be read.
QByteArray stored(const QString& path);
