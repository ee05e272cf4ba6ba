// The embedded text resources (categories, table layouts, item titles, code tables), found by name.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vellora {

// The bytes of the embedded resource `name`, letter case ignored ("stdmode_Blue" finds STDMODE_BLUE).
// Throws Error "Resource <name> not found" when there is no such resource.
QByteArray resourceBytes(const QString &name);

// The resource as text: UTF-16 or UTF-8 when it starts with a byte-order mark, GBK otherwise. The GBK
// resources are read as GBK whatever the ANSI code page setting says, since that is what they are.
QString readResourceText(const QString &name);

// The names of all embedded resources, in upper case.
QStringList resourceNames();

} // namespace vellora
