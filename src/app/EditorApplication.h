// Start-up of the editor: command-line options, the settings store, the main window and the message loop.
#pragma once

class QFont;
class QObject;
class QTranslator;

namespace vellora {

int runEditor(int argc, char **argv);

// Installs Qt's own Chinese translations (qtbase_zh_CN from Qt's translations folder) into the running
// application, so that standard buttons (是/否/确定/取消) and Qt's dialogs speak Chinese. False when the
// translations are not installed (nullptr); the window then still works, with Qt's English words.
// Deleting the translator takes the translations out again.
QTranslator *installQtChineseTranslations(QObject *parent);

// The application's locale is Chinese, whatever the system's: Qt writes dates, numbers and sizes in
// Chinese (the file dialogs of FileDialogs.h, the spin boxes).
void useChineseLocale();

// The font of every window and dialog: a CJK face first, so Chinese texts are measured and drawn with
// one font (a fallback face measures full-width brackets narrower than it draws them).
QFont editorFont();

} // namespace vellora
