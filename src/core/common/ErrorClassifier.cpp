// Turns the message of an error that no handler caught into the status-bar text the user sees.
#include "common/ErrorClassifier.h"

#include <QList>

namespace vellora {

namespace {

enum class Outcome { BdeMissing, NetFile, BdeCache, BdeError, BdeInit, ClosedDataset, CannotCreate, AccessDriver };

struct Fragment
{
    QString text;
    Outcome outcome;
};

// First match wins, so the order matters. The Windows engines' fragments come first; after each,
// the fragments our own back-ends give for the same kind of failure.
const QList<Fragment> &fragments()
{
    static const QList<Fragment> list = {
        {QStringLiteral("$2108"), Outcome::BdeMissing},
        {QStringLiteral("$210D"), Outcome::NetFile},
        {QStringLiteral("$2501"), Outcome::BdeCache},
        {QStringLiteral("Borland Database Engine"), Outcome::BdeError},
        {QStringLiteral("Paradox"), Outcome::BdeError}, // our Paradox back-end's errors name the format
        {QStringLiteral("pxlib"), Outcome::BdeError},
        {QStringLiteral("$3E06"), Outcome::BdeInit},
        {kClosedDatasetMessage, Outcome::ClosedDataset},
        {QStringLiteral("Cannot create file"), Outcome::CannotCreate},
        {QStringLiteral("[Microsoft][ODBC Microsoft Access Driver]"), Outcome::AccessDriver},
        {QStringLiteral("[unixODBC]"), Outcome::AccessDriver}, // the ODBC manager and MDB Tools here
        {QStringLiteral("[MDBTools]"), Outcome::AccessDriver},
    };
    return list;
}

} // namespace

ErrorClassification classifyError(const QString &message, const QString &dbFolder, ErrorOrigin origin)
{
    ErrorClassification result;
    if (origin == ErrorOrigin::Write && !message.isEmpty()) {
        result.changesPanel = true;
        // A closed dataset is the one write failure whose own text says less than ours.
        result.panelText = message.contains(kClosedDatasetMessage, Qt::CaseInsensitive)
                               ? QStringLiteral("当前数据库为关闭状态，无法执行其他操作")
                               : message;
        return result;
    }
    for (const Fragment &fragment : fragments()) {
        if (!message.contains(fragment.text, Qt::CaseInsensitive))
            continue;
        result.changesPanel = true;
        switch (fragment.outcome) {
        case Outcome::BdeMissing:
            result.panelText = QStringLiteral("BDE驱动未安装");
            result.switchToAccess = true;
            break;
        case Outcome::NetFile:
            result.panelText = QStringLiteral("请尝试删除C盘下的 PDOXUSRS.NET文件或重启电脑");
            break;
        case Outcome::BdeCache:
            result.panelText = QStringLiteral("请修改BDE缓存或重启电脑");
            break;
        case Outcome::BdeError:
            result.panelText = QStringLiteral("BDE错误,数据库打开失败！！！");
            break;
        case Outcome::BdeInit:
            result.panelText = QStringLiteral("BDE初始化失败");
            break;
        case Outcome::ClosedDataset:
            result.panelText = QStringLiteral("当前数据库为关闭状态，无法执行其他操作");
            break;
        case Outcome::CannotCreate:
            result.panelText = QStringLiteral("您导出的文件可能被占用打开，无法导出");
            break;
        case Outcome::AccessDriver:
            result.panelText = dbFolder + QStringLiteral(" 未找到，打开时失败！");
            break;
        }
        return result;
    }
    if (!message.isEmpty()) {
        result.changesPanel = true;
        result.panelText = QStringLiteral("其他错误！！！");
    }
    return result;
}

} // namespace vellora
