// Start-up of the editor: command-line options, the settings store, the main window and the message loop.
#pragma once

class QObject;
class QTranslator;

namespace vellora {

int runEditor(int argc, char **argv);

// Installs Qt's own Chinese translations (qtbase_zh_CN from Qt's translations folder) into the running
// application, so that standard buttons (是/否/确定/取消) and Qt's dialogs speak Chinese. False when the
// translations are not installed (nullptr); the window then still works, with Qt's English words.
// Deleting the translator takes the translations out again.
QTranslator *installQtChineseTranslations(QObject *parent);

} // namespace vellora
