// The file dialogs off Windows: Qt's own dialog, its list writing kinds, sizes and dates in the
// application's locale.
#include "FileDialogs.h"

#include <gtest/gtest.h>
#include <memory>
#include <QAbstractProxyModel>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vellora;

// Makes a folder holding one subfolder and one file of 5000 bytes, opens the dialog on it and
// reads its list as text. A cell is found by path in the file system model and then read through
// the proxy on top, because the checks are about the texts the list shows. The Chinese locale is
// set as the process-wide default before the dialog is made, and the former one is put back at the
// end. A second dialog, made with the last argument true, checks the variant that picks folders.
TEST(FileDialogsTest, TheListWritesKindsSizesAndDatesInTheApplicationsLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("子文件夹")));
    const QString file = dir.filePath(QStringLiteral("物品.txt"));
    {
        // The inner block closes the file, which flushes its 5000 bytes before the model is asked
        // for that size.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(5000, 'x'));
    }

    std::unique_ptr<QFileDialog> dialog(createFileDialog(nullptr, QStringLiteral("请选择"), dir.path(), false));
    QAbstractProxyModel *list = dialog->proxyModel();
    ASSERT_NE(list, nullptr);
    auto *files = qobject_cast<QFileSystemModel *>(list->sourceModel());
    ASSERT_NE(files, nullptr);
    // The model reads the folder on a thread of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return files->size(files->index(file)) == 5000; }, 5000));
    // The path gives the name cell in the source model; its mapped row and parent then lead to the
    // cell of the wanted column.
    const auto shown = [&](const QString &path, int column) {
        const QModelIndex name = list->mapFromSource(files->index(path));
        return list->index(name.row(), column, name.parent()).data().toString();
    };

    EXPECT_EQ(shown(dir.filePath(QStringLiteral("子文件夹")), 2), QStringLiteral("文件夹"));
    EXPECT_EQ(shown(dir.filePath(QStringLiteral("子文件夹")), 1), QString());
    EXPECT_EQ(shown(file, 2), QStringLiteral("TXT 文件"));
    EXPECT_EQ(shown(file, 1), QLocale().formattedDataSize(5000));
    const QString date = shown(file, 3);
    EXPECT_EQ(date, QLocale().toString(files->lastModified(files->index(file)), QLocale::ShortFormat));
    // A Latin letter here would mean that an English month name or AM/PM mark got into the date.
    EXPECT_FALSE(date.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << date.toStdString();
    QStringList titles;
    for (int column = 0; column < 4; ++column)
        titles << list->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("名称"), QStringLiteral("大小"), QStringLiteral("类型"),
                                   QStringLiteral("修改日期")}));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("请选择"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));

    std::unique_ptr<QFileDialog> folders(createFileDialog(nullptr, QStringLiteral("请选择"), dir.path(), true));
    EXPECT_EQ(folders->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(folders->testOption(QFileDialog::ShowDirsOnly));
    QLocale::setDefault(before);
}
