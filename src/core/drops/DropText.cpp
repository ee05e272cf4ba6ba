// A drop file's text: a text file read and written with its encoding, mark and line ends kept.
#include "drops/DropText.h"

#include "common/Error.h"
#include "drops/DropFolder.h"

#include <QDir>
#include <QFileInfo>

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

QString unusableDropFileMessage(const DropFolder &folder, const QString &monsterName)
{
    const QString exact = folder.newFilePath(monsterName);
    QString path;
    if (QFileInfo(exact).isSymLink() || QFileInfo::exists(exact)) {
        path = exact;
    } else {
        // Folders copied from Windows name their files in any letter case.
        const QDir dir(folder.path());
        const QString fileName = QFileInfo(exact).fileName();
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString &entry : entries) {
            if (entry.compare(fileName, Qt::CaseInsensitive) == 0) {
                path = dir.filePath(entry);
                break;
            }
        }
    }
    const QString reason = path.isEmpty() ? QString() : notRegularFileReason(path);
    if (reason.isEmpty())
        return {};
    return QStringLiteral("怪物“%1”的爆率文件 %2 无法使用：%3")
        .arg(monsterName, QDir::toNativeSeparators(path), reason);
}

} // namespace vellora
