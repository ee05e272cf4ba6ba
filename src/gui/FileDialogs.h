// Choosing a folder or a file in a dialog that speaks Chinese on every system.
#pragma once

class QFileDialog;
class QString;
class QWidget;

namespace vellora {

// The folder chosen, empty when cancelled.
QString chooseFolder(QWidget *parent, const QString &title, const QString &start);
// The file chosen to open, empty when cancelled; `filter` as QFileDialog takes it ("数据文件 (*.txt *.csv)",
// several joined with ";;").
QString chooseFileToOpen(QWidget *parent, const QString &title, const QString &start, const QString &filter);

// Windows shows its own dialogs, in the system's language. Elsewhere Qt's dialog is shown, and its list
// writes the sizes, dates and kinds of the files in the application's locale (Qt's own list writes them
// in the system's, and names a folder "Folder"); this makes that dialog, not shown yet.
QFileDialog *createFileDialog(QWidget *parent, const QString &title, const QString &start, bool folders);

} // namespace vellora
