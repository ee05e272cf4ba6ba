// A drop file's text: a text file read and written with its encoding, mark and line ends kept.
#include "drops/DropText.h"

#include "common/Error.h"

namespace vellora {

DropText readDropFile(const QString &path)
{
    return readTextFile(path);
}

QByteArray writeDropFile(const DropText &text)
{
    if (text.path.isEmpty())
        throw Error(QStringLiteral("没有可保存的爆率文件"));
    return writeTextFile(text);
}

} // namespace vellora
