// Finding a path in a folder copied from Windows, where the letter case of a name may differ.
#include "common/PathCase.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace vellora {

namespace {

QStringList pathParts(const QString &path)
{
    QString normal = path;
    normal.replace(u'\\', u'/');
    return normal.split(u'/', Qt::SkipEmptyParts);
}

} // namespace

QString findPathIgnoringCase(const QString &base, const QString &relative)
{
    // An empty base is no folder: never fall back on the process's current folder.
    QString current = base;
    if (current.isEmpty() || !QFileInfo(current).isDir())
        return {};
    for (const QString &part : pathParts(relative)) {
        if (part == QStringLiteral("."))
            continue;
        const QString exact = QDir(current).filePath(part);
        if (QFileInfo::exists(exact)) {
            current = exact;
            continue;
        }
        QString found;
        const QStringList entries = QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString &entry : entries) {
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                found = QDir(current).filePath(entry);
                break;
            }
        }
        if (found.isEmpty())
            return {};
        current = found;
    }
    return QDir::cleanPath(current);
}

} // namespace vellora
