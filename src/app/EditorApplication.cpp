// Start-up of the editor: command-line options, the settings store, the main window and the message loop.
#include "EditorApplication.h"

#include "MainWindow.h"
#include "Prompters.h"
#include "ReportingSettingsStore.h"
#include "common/Error.h"
#include "settings/AppSettings.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QFont>
#include <QCommandLineParser>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

namespace vellora {

namespace {

// Every error that escapes an event handler ends here instead of in a dialog or a crash.
class GuardedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    // Null until runEditor() has made the window, and null again once the window is destroyed.
    // report() writes to stderr in both cases.
    QPointer<MainWindow> window;

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Events are delivered through this call, and an exception must not travel on through Qt's
        // event loop. Catching it here ends only the one event, and the loop goes on.
        try {
            return QApplication::notify(receiver, event);
        } catch (const Error &e) {
            report(e.text());
        } catch (const std::exception &e) {
            report(QString::fromUtf8(e.what()));
        }
        // Reached only after an exception: the event counts as not handled.
        return false;
    }

private:
    void report(const QString &message)
    {
        if (window)
            window->handleUnhandledError(message);
        else
            fprintf(stderr, "vellora-editor: %s\n", message.toUtf8().constData());
    }
};

} // namespace

QTranslator *installQtChineseTranslations(QObject *parent)
{
    auto *translator = new QTranslator(parent);
    // The second test runs only when the file was loaded. If either step fails the translator is
    // deleted here, so `parent` is left with no unused object.
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

QFont editorFont()
{
    QFont font;
    // Qt tries the families in this order. SimSun and 宋体 are the English and the Chinese name of
    // one font, and the Noto faces serve systems without it.
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Sans CJK")});
    font.setPixelSize(13);
    return font;
}

void useChineseLocale()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

int runEditor(int argc, char **argv)
{
    // Has to be made before the fonts, the translator and the windows below, which all need a
    // running application object.
    GuardedApplication app(argc, argv);
    useChineseLocale(); // before any window: each takes the locale in force when it is made
    QApplication::setFont(editorFont());
    QApplication::setApplicationName(QStringLiteral("vellora-editor"));
    QApplication::setApplicationVersion(applicationVersion());
    if (!installQtChineseTranslations(&app))
        fprintf(stderr, "vellora-editor: Qt's Chinese translations (qtbase_zh_CN.qm) are not installed; "
                        "standard buttons show in English\n");

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vellora, the Mir server database editor"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("Keep the settings in FILE (a .reg file)."), QStringLiteral("FILE"));
    const QCommandLineOption versionDirOption(QStringLiteral("version-dir"),
                                              QStringLiteral("Use DIR as the version directory for this start."),
                                              QStringLiteral("DIR"));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"), QStringLiteral("After start-up, write the main window to FILE (PNG) and exit."),
        QStringLiteral("FILE"));
    parser.addOptions({settingsOption, versionDirOption, screenshotOption});
    // Ends the program itself for --help, --version or an unknown option, so nothing below runs
    // then.
    parser.process(app);

    OpenedSettingsStore settings;
    // No window or prompter exists yet, so a store that cannot be opened is reported on stderr and
    // the program ends with code 1.
    try {
        settings = openSettingsStore(parser.value(settingsOption));
    } catch (const Error &e) {
        fprintf(stderr, "vellora-editor: %s\n", e.text().toUtf8().constData());
        return 1;
    }
    if (!settings.notice.isEmpty())
        fprintf(stderr, "%s\n", settings.notice.toUtf8().constData());

    const bool screenshot = parser.isSet(screenshotOption);
    MessageBoxPrompter boxes;
    StderrPrompter printed;
    // The cast gives both branches the type Prompter&, which the conditional needs because the two
    // objects are of different classes.
    Prompter &prompter = screenshot ? static_cast<Prompter &>(printed) : boxes;

    MainWindow::Options options;
    options.programPath = QCoreApplication::applicationFilePath();
    options.versionDirOverride = parser.value(versionDirOption);
    // A relative folder is fixed against the working directory now. An empty value is left alone,
    // because QDir takes an empty path as the current directory and that would become an override
    // nobody asked for.
    if (!options.versionDirOverride.isEmpty())
        options.versionDirOverride = QDir(options.versionDirOverride).absolutePath();
    options.screenshotMode = screenshot;

    // Settings writes that fail (a full disk, a folder not writable) are shown in a box.
    ReportingSettingsStore reportingStore(*settings.store, prompter);
    // Declared after the store, the prompter and the settings it refers to, so it is destroyed
    // before them.
    MainWindow window(reportingStore, prompter, options);
    app.window = &window;
    // The window needs the prompter in its constructor, so the boxes can get their parent only
    // afterwards.
    boxes.setParent(&window);
    window.show();
    window.startUp();

    if (screenshot) {
        if (window.saveNoticeDue())
            window.showSaveNotice(); // printed, not shown
        // This path never enters app.exec(), so the waiting layout and paint events are handled
        // here before the window is grabbed.
        QApplication::processEvents();
        const QString path = parser.value(screenshotOption);
        // The format is fixed, so the file holds a PNG whatever its suffix says.
        if (!window.grab().save(path, "PNG")) {
            fprintf(stderr, "vellora-editor: cannot write the screenshot to %s\n", path.toUtf8().constData());
            return 1;
        }
        return 0;
    }
    return app.exec();
}

} // namespace vellora
