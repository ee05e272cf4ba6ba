// Folder and file dialogs that speak Chinese on every system; see FileDialogs.h.
#include "FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace vellora {

namespace {

// Qt's file list with its size, kind and date columns written in the application's locale.
class LocalizedFileList : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the display text of columns 1 to 3 is replaced. Other roles, such as icons and
    // alignment, and the name column pass through unchanged, as does everything when the source is
    // not a QFileSystemModel.
    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() == 0)
            return QIdentityProxyModel::data(index, role);
        // The index belongs to this proxy, while QFileSystemModel answers only for its own
        // indexes, so it has to be mapped before any call on files.
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        switch (index.column()) {
        case 1:
            return info.isDir() ? QString() : QLocale().formattedDataSize(files->size(source));
        case 2:
            return kindOf(info);
        case 3:
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QString titles[4] = {QStringLiteral("名称"), QStringLiteral("大小"), QStringLiteral("类型"),
                                          QStringLiteral("修改日期")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return titles[section];
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    static QString kindOf(const QFileInfo &info)
    {
        // A root is also a directory, so it has to be tested before isDir or every drive would be
        // called a folder.
        if (info.isRoot())
            return QStringLiteral("驱动器");
        if (info.isDir())
            return QStringLiteral("文件夹");
        // The suffix is what follows the last dot: "data.tar.gz" gives "GZ 文件", and "README",
        // which has none, gives plain "文件".
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }
};

// Takes ownership of the dialog: it runs modally and is deleted here, so the path is copied out
// first. A cancelled dialog gives an empty string. On Windows nothing calls this function, hence
// the attribute.
[[maybe_unused]] QString chosen(QFileDialog *dialog)
{
    const bool accepted = dialog->exec() == QDialog::Accepted;
    const QString path = accepted ? dialog->selectedFiles().value(0) : QString();
    delete dialog;
    return path;
}

} // namespace

QFileDialog *createFileDialog(QWidget *parent, const QString &title, const QString &start, bool folders)
{
    auto *dialog = new QFileDialog(parent, title);
    // This comes first because the proxy model and the tree view looked up below exist only in
    // Qt's own widget dialog, not in a native one.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The dialog is the proxy's parent, so both are destroyed together.
    dialog->setProxyModel(new LocalizedFileList(dialog));
    dialog->setViewMode(QFileDialog::Detail);
    if (folders) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    if (!start.isEmpty())
        dialog->setDirectory(start);
    // Sizes and dates are shown whole, however wide they are written.
    if (auto *list = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
        // Column 0, the name, keeps its own resize mode; only size, kind and date follow their
        // contents.
        for (int column = 1; column < 4; ++column)
            list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    return dialog;
}

QString chooseFolder(QWidget *parent, const QString &title, const QString &start)
{
#ifdef Q_OS_WIN
    return QFileDialog::getExistingDirectory(parent, title, start);
#else
    return chosen(createFileDialog(parent, title, start, true));
#endif
}

QString chooseFileToOpen(QWidget *parent, const QString &title, const QString &start, const QString &filter)
{
#ifdef Q_OS_WIN
    return QFileDialog::getOpenFileName(parent, title, start, filter);
#else
    QFileDialog *dialog = createFileDialog(parent, title, start, false);
    // "A (*.txt);;B (*.csv)" becomes two entries in the filter list; an empty filter leaves the
    // dialog's default in place.
    if (!filter.isEmpty())
        dialog->setNameFilters(filter.split(QStringLiteral(";;")));
    return chosen(dialog);
#endif
}

} // namespace vellora
