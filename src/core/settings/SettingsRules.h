// Which stored settings exist, which of them the settings dialog (and vellora-cli settings set) may
// change, and which values each accepts: every value is checked before anything is written.
#pragma once

#include "settings/AppSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vellora {

class SettingsStore;

struct SettingRule
{
    QString name;
    QString key; // keys::mainKey or keys::extensionKey
    SettingKind kind = SettingKind::Integer;
    // The settings dialog (or, for 版本路径, the directory box) writes it; the others belong to other
    // windows and are only shown.
    bool settable = false;
    qint32 minimum = 0; // integers
    qint32 maximum = 0;
};

// Every stored value of both keys (storedValues()), in the order they are shown: the main key in its
// stored order, then the extension key.
const QList<SettingRule> &settingRules();
// The rule of a value name (letter case ignored, as in the registry); null when there is none.
const SettingRule *findSettingRule(const QString &name);

// A checked value, ready to be stored.
struct SettingValue
{
    const SettingRule *rule = nullptr;
    QString text;      // Text
    qint32 number = 0; // Integer and Flag
    // The value as `settings show` prints it.
    QString shown() const;
};

// Checks one value for a rule and gives what is stored: a flag is 0/1 (true/false also taken), an
// integer lies in its range, a database name is reduced to its file name. Throws Error with the
// message the settings dialog shows; a rule that is not settable is refused too.
SettingValue checkSetting(const SettingRule &rule, const QString &valueText);

// "NAME=VALUE" assignments, all checked before any is stored. Throws Error for the first that fails.
QList<SettingValue> checkSettingAssignments(const QStringList &assignments);

void storeSetting(SettingsStore &store, const SettingValue &value);

struct StoredSetting
{
    QString name;
    QString value;
};
// Every known value that the store holds, in the order of settingRules(); changes nothing.
QList<StoredSetting> storedSettings(SettingsStore &store);

// The backup period: at least 10 seconds (the seconds box starts there when the minutes are 0), at
// most what a 32-bit value holds. Throws Error with the message otherwise.
constexpr qint32 kMinimumBackupSeconds = 10;
void checkBackupPeriod(qint64 seconds);
QString backupPeriodTooShortMessage();

struct BackupPeriodParts
{
    qint32 minutes = 0;
    qint32 seconds = 0;
};
// The minutes and seconds boxes of a stored period: every period shows exactly (120 is 2 and 0).
BackupPeriodParts backupPeriodParts(qint32 period);

// The database file name a name box stores: the text without its folder part. An empty name, "." or
// ".." would make the database path the folder itself (or its parent): refused with Error.
QString databaseFileName(const QString &text);

// The column widths the settings dialog leaves when it closes: a width below 1 becomes the default.
constexpr qint32 kClosingNameWidth = 100;
constexpr qint32 kClosingAttributeWidth = 74;
qint32 nameWidthOnClose(qint32 width);
qint32 attributeWidthOnClose(qint32 width);

} // namespace vellora
