// The save notice: explains when edits reach the database, with a five-second countdown on its button.
#include "SaveNoticeDialog.h"

#include "settings/AppSettings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vellora {

// Static, so the text can be had without a dialog. Blank lines separate the points; the label
// wraps what is too long.
QString SaveNoticeDialog::noticeText()
{
    return QStringLiteral(
        "当前版本已支持Access、SQLite数据库，为保证在保存数据时的完整性，软件做出如下调整\n"
        "\n"
        "1、Access、SQLite目前分为半手动保存版和自动保存测试版，如测试版确定无问题，将转为正式版\n"
        "\n"
        "2、Access、SQLite手动修改单元格时，需要自行点击上方【保存数据】按钮，方可保存\n"
        "（该按钮会自动显示可用，如有必要以后会改为一直可用，自动保存的请无视）\n"
        "\n"
        "3、Access、SQLite此外其他操作数据时 如：排序、导入等操作直接自动保存\n"
        "\n"
        "4、排序时，如较长时间未提示排序成功，请耐心等待，表示当前数据库中重复数据较多，请耐心等待\n"
        " （排序完成后，即使重新打开，排序速度也会大大提升，）\n"
        "\n"
        "5、导入时，如数据较多，会在完成时耗费一定时间提交数据，可能会有短暂的无响应，请耐心等待\n"
        "\n"
        "6、如以后增加其他类型数据库，请参考该内容,如使用BDE，请无视该提示！！\n"
        "\n"
        "由于目前较多人不太清楚Access、SQLite现阶段的保存机制，特此说明，敬请谅解！");
}

// Only builds the widgets. The timer stands still until prepare(true) starts it, so prepare() has
// to run before each showing, as showNotice() sees to.
SaveNoticeDialog::SaveNoticeDialog(SettingsStore &store, QWidget *parent) : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("MySaveForm"));
    setWindowTitle(QStringLiteral("保存提示"));
    // No window buttons: the button is the only way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto *column = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("保存提示"));
    // A copy is changed and set back, because font() gives no way to change the label's own font.
    QFont big = heading->font();
    big.setPixelSize(20);
    big.setBold(true);
    heading->setFont(big);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto *text = new QLabel(noticeText());
    text->setWordWrap(true);
    column->addWidget(text);
    auto *contact = new QLabel(QStringLiteral("如有其他疑问或BUG，请联系作者，并尽快更新修复"));
    contact->setStyleSheet(QStringLiteral("color: red"));
    column->addWidget(contact);
    auto *row = new QHBoxLayout;
    m_dontShowAgain = new QCheckBox(QStringLiteral("不再提示"));
    m_dontShowAgain->setObjectName(QStringLiteral("CheckBox1"));
    row->addWidget(m_dontShowAgain);
    row->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("确定"));
    m_ok->setObjectName(QStringLiteral("Button1"));
    m_ok->setEnabled(false); // until the first countdown has run out
    row->addWidget(m_ok);
    column->addLayout(row);

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &SaveNoticeDialog::tick);
    connect(m_ok, &QPushButton::clicked, this, &SaveNoticeDialog::confirm);
}

// Sets up one showing without opening the window, so the state can be prepared apart from the
// blocking exec().
void SaveNoticeDialog::prepare(bool showSetting)
{
    m_showSetting = showSetting;
    // confirm() leaves this true; without the reset, a second showing could be closed with Escape.
    m_closing = false;
    if (showSetting) {
        // With one tick a second the button reads 5, 4, 3, 2, 1 and then plain "确定", five seconds
        // after the start.
        m_countdown = 5;
        m_ok->setText(QStringLiteral("确定(%1)").arg(m_countdown));
        m_dontShowAgain->setVisible(true);
        m_timer->start();
    } else {
        // Hiding the box also matters to confirm(), which ignores the tick of a hidden box.
        m_dontShowAgain->setVisible(false);
        m_ok->setEnabled(true);
        m_ok->setText(QStringLiteral("确定"));
    }
}

void SaveNoticeDialog::showNotice(bool showSetting)
{
    prepare(showSetting);
    exec();
}

// At a countdown of 1 the tick makes it 0 and first writes "确定(0)"; the branch below replaces that
// in the same call, so the zero is not seen.
void SaveNoticeDialog::tick()
{
    --m_countdown;
    m_ok->setText(QStringLiteral("确定(%1)").arg(m_countdown));
    if (m_countdown <= 0) {
        m_ok->setText(QStringLiteral("确定"));
        m_ok->setEnabled(true);
        m_timer->stop();
    }
}

void SaveNoticeDialog::confirm()
{
    // isHidden() asks whether the box itself was hidden, whereas isVisible() would also be false
    // whenever the dialog is not on screen. A tick left from an earlier showing does not count
    // while the box is hidden.
    if (!m_dontShowAgain->isHidden() && m_dontShowAgain->isChecked()) {
        // Only false is ever written here; leaving the box unticked leaves the stored setting as
        // it is.
        m_store.writeBool(keys::extensionKey, keys::showSaveNotice, false);
        m_showSetting = false;
    }
    // Keeps a countdown that is still running from ticking on after the dialog is closed.
    m_timer->stop();
    // Must be set before accept(): a close event or a reject() that arrives while the dialog
    // closes is let through only with this flag.
    m_closing = true;
    accept();
}

// Qt sends Escape here. Until confirm() has run, the call is dropped and exec() goes on.
void SaveNoticeDialog::reject()
{
    if (m_closing)
        QDialog::reject();
}

// An ignored close event keeps the window open. QDialog's own handler, which would call reject(),
// is not called in either case.
void SaveNoticeDialog::closeEvent(QCloseEvent *event)
{
    if (!m_closing)
        event->ignore();
}

} // namespace vellora
