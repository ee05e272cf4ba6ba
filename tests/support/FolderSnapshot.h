// Every file and folder below a folder with its bytes, to tell exactly what a run changed there. The
// folder's write lock file is left out: every writer takes the lock, whether or not it writes.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace vellora::test {

inline QMap<QString, QByteArray> folderSnapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName() == QLatin1String("Vellora.lck"))
            continue;
        QByteArray bytes("<dir>");
        if (!QFileInfo(path).isDir()) {
            QFile file(path);
            bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
        files.insert(QDir(root).relativeFilePath(path), bytes);
    }
    return files;
}

} // namespace vellora::test
