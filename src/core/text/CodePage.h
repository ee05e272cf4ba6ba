// The system ANSI code page: GBK unless the settings name another. Files the server keeps are in it.
#pragma once

#include <QByteArray>
#include <QString>

namespace vellora {

// The name of the ANSI code page in force ("GBK" by default).
QString ansiCodePage();
// Sets the ANSI code page; throws Error when this system cannot convert it.
void setAnsiCodePage(const QString &name);

QString decodeAnsi(const QByteArray &bytes);
QByteArray encodeAnsi(const QString &text);

// Decodes a text file as the system reads text files: UTF-8 or UTF-16 when a byte-order mark says so,
// the ANSI code page otherwise.
QString decodeTextFile(const QByteArray &bytes);

} // namespace vellora
