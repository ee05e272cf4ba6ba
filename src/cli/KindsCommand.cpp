// vellora-cli kinds: the item kind list of the StdMode editor, "CODE<TAB>NAME<TAB>NOTE" per row shown.
#include "CommandLine.h"
#include "Commands.h"
#include "interchange/SourceOpener.h"
#include "items/ItemKinds.h"
#include "settings/AppSettings.h"
#include "settings/RegFileSettingsStore.h"

namespace vellora::cli {

namespace {

// The list variant the editor stored last (分类号下拉引擎类型), from the settings file the data
// commands read; GOM when there is none or it holds no variant.
int storedListVariant(const QString &explicitPath)
{
    commandLineSettings(explicitPath); // the same checks of the file as every other command
    const QString path = explicitPath.isEmpty() ? qEnvironmentVariable("VELLORA_SETTINGS") : explicitPath;
    if (path.isEmpty())
        return 0;
    bool exists = false;
    RegFile file = readRegFile(path, &exists);
    RegKey *key = exists ? file.findKey(QStringLiteral("HKEY_LOCAL_MACHINE") + keys::mainKey) : nullptr;
    const RegValue *value = key ? RegFile::findValue(*key, QStringLiteral("分类号下拉引擎类型")) : nullptr;
    if (!value || value->kind != RegValue::Kind::Dword || value->dword > 2)
        return 0;
    return int(value->dword);
}

} // namespace

int runKinds(const QStringList &args)
{
    const QString usage =
        QStringLiteral("vellora-cli kinds [--engine gom|gee|lz] [--search TEXT] [--settings FILE]");
    return runCommand(usage, [&] {
        const Arguments arguments = parseArguments(
            args, {QStringLiteral("engine"), QStringLiteral("search"), QStringLiteral("settings")});
        if (!arguments.words.isEmpty())
            throw UsageError(QStringLiteral("kinds takes no words, only options"));
        if (arguments.has(QStringLiteral("settings")) &&
            arguments.option(QStringLiteral("settings")).isEmpty())
            throw UsageError(QStringLiteral("option --settings needs a file"));
        int variant = 0;
        if (arguments.has(QStringLiteral("engine"))) {
            variant = kindListVariantFromWord(arguments.option(QStringLiteral("engine")));
            if (variant < 0)
                throw UsageError(QStringLiteral("--engine takes gom, gee or lz, not \"%1\"")
                                     .arg(arguments.option(QStringLiteral("engine"))));
        } else {
            // The list the editor opens with: the variant it stored last.
            variant = storedListVariant(arguments.option(QStringLiteral("settings")));
        }
        const QList<ItemKind> kinds =
            searchItemKinds(readItemKinds(variant), arguments.option(QStringLiteral("search")));
        QByteArray out;
        for (const ItemKind &kind : kinds)
            out += (QString::number(kind.code) + u'\t' + kind.name + u'\t' + kind.note + u'\n').toUtf8();
        setBinaryMode(stdout);
        writeBytes(stdout, out);
        flushOutput(stdout);
        return kExitOk;
    });
}

} // namespace vellora::cli
