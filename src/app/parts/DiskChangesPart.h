// The window notices what other programs (another editor window, a script) wrote into the open
// database's folder, says so and offers to read the tables again.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPair>

class QTimer;

namespace vellora {

class WindowContext;

class DiskChangesPart : public QObject
{
    Q_OBJECT
public:
    explicit DiskChangesPart(WindowContext &window, QObject *parent = nullptr);

    // Looks whether another program of ours wrote into the database folder since the last look (the
    // count of the folder's write lock). When a file of the open tables changed, the status bar says so
    // and, once no other box is up, the window asks "数据已被其他程序修改，是否重新读取？"; yes reopens
    // the database, which first saves or keeps the edits not yet saved, as every reopening does.
    // Runs every two seconds; tests call it directly.
    void look();
    // What the window shows is what the folder holds now: after opening and after this window's own writes.
    void takeStock();

private:
    using Stamp = QPair<qint64, QDateTime>;
    QHash<QString, Stamp> stampsOfTables() const;
    void offerToReadAgain();

    WindowContext &m_window;
    QTimer *m_timer = nullptr;
    QString m_folder;               // the database folder looked at
    quint64 m_count = 0;            // the lock's count at the last look
    QHash<QString, Stamp> m_stamps; // size and time of each table file at the last look
    bool m_offerWaiting = false;    // a change seen while a box was up, to be offered once it is gone
};

} // namespace vellora
