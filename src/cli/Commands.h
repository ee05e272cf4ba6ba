// The commands of vellora-cli, one function each; main() picks one by its first argument.
#pragma once

#include <QStringList>

namespace vellora::cli {

// Each gets the arguments after the command name and returns the process exit code: 0 done, 1 the
// data or a file would not do, 2 the command line was wrong.
int runCalc(const QStringList &args);
int runMakeDemo(const QStringList &args);
int runDump(const QStringList &args);
int runSet(const QStringList &args);
int runInfo(const QStringList &args);
int runDescribe(const QStringList &args);
int runCategories(const QStringList &args);
int runDuplicates(const QStringList &args);
int runDrops(const QStringList &args);
int runBackup(const QStringList &args);
int runCopyRows(const QStringList &args);
int runPasteRows(const QStringList &args);
int runFill(const QStringList &args);
int runRenumber(const QStringList &args);
int runReload(const QStringList &args);
int runFields(const QStringList &args);
int runExport(const QStringList &args);
int runPalette(const QStringList &args);
int runKinds(const QStringList &args);
int runProperties(const QStringList &args);
int runTrigger(const QStringList &args);
int runNeed(const QStringList &args);
int runImport(const QStringList &args);
int runQuick(const QStringList &args);
int runSettings(const QStringList &args);
int runConvert(const QStringList &args);
int runReorder(const QStringList &args);
int runAddField(const QStringList &args);
int runHistory(const QStringList &args);
int runUndo(const QStringList &args);
int runRedo(const QStringList &args);

} // namespace vellora::cli
