// Connects a record navigator to a dataset: its buttons act on the dataset and follow its state.
#pragma once

#include "dataset/Dataset.h"
#include "RecordNavigator.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace vellora {

class NavigatorBinding : public QObject, public RecordNavigator::Target
{
    Q_OBJECT
public:
    explicit NavigatorBinding(RecordNavigator *navigator);

    // The dataset the navigator works on; none detaches it and disables every button.
    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }

    // Called before every button's action (the host commits open cell editors here); it may throw
    // Error to stop the click.
    void setPrepare(std::function<void(RecordNavigator::Button)> prepare) { m_prepare = std::move(prepare); }

    void prepare(RecordNavigator::Button button) override;
    void first() override;
    void prior() override;
    void next() override;
    void last() override;
    void edit() override;
    void post() override;
    void cancel() override;
    void refresh() override;

    // Recomputes the navigator's buttons from the dataset.
    void update();

private:
    RecordNavigator *m_navigator;
    QPointer<Dataset> m_dataset;
    std::function<void(RecordNavigator::Button)> m_prepare;
};

} // namespace vellora
