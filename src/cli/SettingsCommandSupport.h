// What the quick and settings commands share: their command line and the settings store they read and write.
#pragma once

#include "settings/SettingsStore.h"

#include <QStringList>

namespace vellora::cli {

// The store the editor uses (--settings FILE, else $VELLORA_SETTINGS, else the user's file; the
// registry on Windows when neither is given). A settings file that cannot be read is refused with
// Error and left where it is: unlike the editor, a command never moves the operator's file aside.
OpenedSettingsStore openCommandSettingsStore(const QString &explicitPath);

// A command line "ACTION WORDS... [--settings FILE]". Throws UsageError with `missingAction` when there
// is no action word, and when --settings names no file.
struct SettingsCommandLine
{
    QString action;
    QStringList rest;
    QString settingsFile;
};
SettingsCommandLine parseSettingsCommandLine(const QStringList &args, const QString &missingAction);

} // namespace vellora::cli
