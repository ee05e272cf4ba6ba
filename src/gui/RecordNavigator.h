// The record navigator: ten buttons under a grid that move through a dataset and edit it, handing
// insert and delete to the host so it can insert in place and delete a whole selection at once.
#pragma once

#include <QStringList>
#include <QWidget>
#include <array>

class QToolButton;

namespace vellora {

class Prompter;

class RecordNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int ButtonCount = 10;

    enum class EnablementStyle { Traditional, NoBrowseOnEdit };

    // What the buttons need to know of the dataset; the host keeps it current.
    struct DatasetState
    {
        bool active = false;    // a data source is attached and open
        bool atBeginning = true;
        bool atEnd = true;
        bool canModify = false;
        bool empty = true;
        bool editing = false;   // edit or insert state
    };

    // The dataset actions of the moving and editing buttons.
    class Target
    {
    public:
        virtual ~Target() = default;
        // Runs before any button's action, so the host can make the data ready (commit an open cell
        // editor); an Error thrown here ends the click before anything happens.
        virtual void prepare(Button) {}
        virtual void first() = 0;
        virtual void prior() = 0;
        virtual void next() = 0;
        virtual void last() = 0;
        virtual void edit() = 0;
        virtual void post() = 0;
        virtual void cancel() = 0;
        virtual void refresh() = 0;
    };

    explicit RecordNavigator(QWidget *parent = nullptr);

    // No target: the navigator is inert and every button disabled.
    void setTarget(Target *target);
    Target *target() const { return m_target; }
    void setDatasetState(const DatasetState &state);
    const DatasetState &datasetState() const { return m_state; }

    void setHints(const QStringList &hints);
    void setConfirmDelete(bool on) { m_confirmDelete = on; }
    bool confirmDelete() const { return m_confirmDelete; }
    void setSaveDate(bool on) { m_saveDate = on; }
    bool saveDate() const { return m_saveDate; }
    void setBatchDel(bool on) { m_batchDel = on; }
    bool batchDel() const { return m_batchDel; }
    void setEnablementStyle(EnablementStyle style);
    void setPrompter(Prompter *prompter) { m_prompter = prompter; }

    QToolButton *button(Button which) const { return m_buttons[which]; }
    int focusedButton() const { return m_focused; }

    // Performs one button's action (a click, Space, or the host's "delete selected rows").
    void clickButton(Button which);

signals:
    void beforeAction(vellora::RecordNavigator::Button button);
    void afterAction(vellora::RecordNavigator::Button button);
    // After a button's own action while saveDate is set: the host inserts, deletes and commits here.
    void afterSaveDBDate(vellora::RecordNavigator::Button button);
    void buttonClicked(vellora::RecordNavigator::Button button);
    // A dataset action failed; the message goes to the application's error handling.
    void actionFailed(const QString &message);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateButtons();
    void setFocusedButton(int index);
    void runAction(Button which);

    std::array<QToolButton *, ButtonCount> m_buttons{};
    Target *m_target = nullptr;
    Prompter *m_prompter = nullptr;
    DatasetState m_state;
    bool m_confirmDelete = true;
    bool m_saveDate = false;
    bool m_batchDel = false;
    EnablementStyle m_style = EnablementStyle::Traditional;
    int m_focused = 0;
};

} // namespace vellora
