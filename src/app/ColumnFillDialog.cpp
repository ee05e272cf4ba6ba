// The fill dialog: the base value and the step written down the selected cells of one number column.
#include "ColumnFillDialog.h"

#include "table/ColumnFill.h"

#include <cmath>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vellora {

ColumnFillDialog::ColumnFillDialog(const QString &fieldName, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form10"));
    // A fixed dialog without the window buttons: it ends through 确定 or 取消.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("您当前正在批量修改：") + fieldName + QStringLiteral("字段"));
    auto *grid = new QGridLayout(this);
    auto makeBox = [this](const char *name, const QString &hint) {
        // Whole numbers up to thirteen digits either way: a double holds them exactly.
        auto *box = new QDoubleSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setDecimals(0);
        box->setRange(double(-kFillLimit), double(kFillLimit));
        box->setAlignment(Qt::AlignCenter);
        box->setToolTip(hint);
        box->setMinimumWidth(160);
        box->findChild<QLineEdit *>()->installEventFilter(this);
        return box;
    };
    m_base = makeBox("RzSpinEdit1", QStringLiteral("基础数值，从第一个值开始"));
    m_step = makeBox("RzSpinEdit2", QStringLiteral("每次增长的数值，如不需要增长填写0即可"));
    grid->addWidget(new QLabel(QStringLiteral("基础值："), this), 0, 0);
    grid->addWidget(m_base, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("递增值："), this), 1, 0);
    grid->addWidget(m_step, 1, 1);
    auto *buttons = new QHBoxLayout;
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("Button1"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("Button2"));
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // A value still being typed counts as typed.
        m_base->interpretText();
        m_step->interpretText();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Wide enough for its title, which names the field: a window frame cuts a longer one in its middle.
    // The room beside the title is the frame's icon and edges.
    constexpr int kBesideTitle = 96;
    const int titleWidth = fontMetrics().horizontalAdvance(windowTitle()) + kBesideTitle;
    setFixedSize(qMax(sizeHint().width(), titleWidth), sizeHint().height());
}

qint64 ColumnFillDialog::base() const
{
    return qint64(std::llround(m_base->value()));
}

qint64 ColumnFillDialog::step() const
{
    return qint64(std::llround(m_step->value()));
}

bool ColumnFillDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        // Digits, the minus sign and Backspace; the keys that move or confirm still work.
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        const bool typed = text.size() == 1 && text[0].isPrint();
        if (typed && !(text[0] >= u'0' && text[0] <= u'9') && text[0] != u'-')
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vellora
