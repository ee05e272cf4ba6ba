// The window notices what other programs wrote into the open database's folder.
#include "parts/DiskChangesPart.h"

#include "common/Prompter.h"
#include "database/Database.h"
#include "journal/ChangeJournal.h"
#include "parts/WindowContext.h"
#include "store/ParadoxTableStore.h"
#include "text/WriteLock.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

namespace vellora {

namespace {

// A timer polls the write-lock release count of the open database's folder, and the table files'
// sizes and times are read only once that count has moved. If the last release came from elsewhere
// and a file differs, the status bar says so and the user is offered a reopening. Folder, count
// and stamps form one baseline: takeStock() sets it whole after an opening or a folder change, and
// look() moves it on, so one change is reported once.
constexpr int kLookEveryMs = 2000;
const QString kChanged = QStringLiteral("数据已被其他程序修改");

} // namespace

DiskChangesPart::DiskChangesPart(WindowContext &window, QObject *parent) : QObject(parent), m_window(window)
{
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("DiskChangesTimer"));
    m_timer->setInterval(kLookEveryMs);
    connect(m_timer, &QTimer::timeout, this, [this] { m_window.guarded([this] { look(); }); });
    connect(&m_window.database(), &Database::opened, this, [this] { takeStock(); });
    m_timer->start();
}

QHash<QString, DiskChangesPart::Stamp> DiskChangesPart::stampsOfTables() const
{
    Database &database = m_window.database();
    QStringList files;
    for (int table = 0; table < 3; ++table) {
        const Dataset &dataset = database.table(table);
        if (!dataset.isOpen())
            continue;
        // The cast is made on what unjournaled() returns, not on the store itself; a store of
        // another kind gives null and adds no file here.
        if (auto *paradox = dynamic_cast<ParadoxTableStore *>(unjournaled(dataset.store())))
            files.append(paradox->filePath());
    }
    if (files.isEmpty() && !database.databasePath().isEmpty())
        files.append(database.databasePath()); // one SQLite or Access file holds the three tables
    QHash<QString, Stamp> stamps;
    for (const QString &file : files) {
        const QFileInfo info(file);
        // A missing file gives size 0 and an invalid time, so a file that vanishes or appears also
        // counts as changed.
        stamps.insert(file, {info.size(), info.lastModified()});
    }
    return stamps;
}

void DiskChangesPart::takeStock()
{
    m_folder = m_window.database().isOpen() ? m_window.database().dbFolder() : QString();
    m_count = m_folder.isEmpty() ? 0 : WriteLock::releaseCount(m_folder);
    m_stamps = stampsOfTables();
    m_offerWaiting = false;
}

void DiskChangesPart::look()
{
    if (!m_window.database().isOpen())
        return;
    // The baseline belongs to another folder, so comparing with it would report a change nobody
    // made.
    if (m_window.database().dbFolder() != m_folder) {
        takeStock();
        return;
    }
    // This comes before the count test because the count of the waiting change is already stored
    // and would look unmoved.
    if (m_offerWaiting) {
        offerToReadAgain();
        return;
    }
    const quint64 count = WriteLock::releaseCount(m_folder);
    if (count == m_count)
        return;
    // The count was read before the stamps, so a write released after that moves it again and is
    // met at the next look.
    m_count = count;
    const QHash<QString, Stamp> now = stampsOfTables();
    if (WriteLock::lastReleasedHere(m_folder, count)) {
        m_stamps = now; // this window (or this process) wrote last
        return;
    }
    if (now == m_stamps)
        return; // another program wrote something else there: a drop file, a backup
    m_stamps = now;
    m_window.setStatus(7, kChanged);
    m_offerWaiting = true;
    offerToReadAgain();
}

void DiskChangesPart::offerToReadAgain()
{
    // Never over another box or a long run: the offer waits for the window to be free.
    if (QApplication::activeModalWidget())
        return;
    // Cleared before asking, so either answer settles this change; after a no, only a further
    // change asks again.
    m_offerWaiting = false;
    if (m_window.prompter().ask(kChanged + QStringLiteral("，是否重新读取？"), QStringLiteral("提示"),
                                PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::No) != PromptAnswer::Yes)
        return;
    m_window.reopenDatabase(WindowContext::OpenHow::Current);
}

} // namespace vellora
