// Connects a record navigator to a dataset: its buttons act on the dataset and follow its state.
#include "NavigatorBinding.h"

#include "common/Error.h"
#include "dataset/Dataset.h"

namespace vellora {

NavigatorBinding::NavigatorBinding(RecordNavigator *navigator) : QObject(navigator), m_navigator(navigator) {}

void NavigatorBinding::setDataset(Dataset *dataset)
{
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &Dataset::reset, this, &NavigatorBinding::update);
        connect(dataset, &Dataset::rowsInserted, this, &NavigatorBinding::update);
        connect(dataset, &Dataset::rowsRemoved, this, &NavigatorBinding::update);
        connect(dataset, &Dataset::activeChanged, this, &NavigatorBinding::update);
        connect(dataset, &Dataset::currentChanged, this, &NavigatorBinding::update);
        connect(dataset, &Dataset::stateChanged, this, &NavigatorBinding::update);
    }
    m_navigator->setTarget(dataset ? this : nullptr);
    update();
}

void NavigatorBinding::update()
{
    if (!m_dataset) {
        m_navigator->setDatasetState({});
        return;
    }
    RecordNavigator::DatasetState state;
    state.active = m_dataset->isOpen();
    if (state.active) {
        state.atBeginning = m_dataset->atFirst();
        state.atEnd = m_dataset->atLast();
        state.empty = m_dataset->isEmpty();
        state.canModify = m_dataset->store() && m_dataset->store()->canWrite();
        const Dataset::State s = m_dataset->state();
        state.editing = s == Dataset::State::Edit || s == Dataset::State::Insert;
    }
    m_navigator->setDatasetState(state);
}

void NavigatorBinding::prepare(RecordNavigator::Button button)
{
    if (m_prepare)
        m_prepare(button);
}

void NavigatorBinding::first()
{
    m_dataset->first();
}

void NavigatorBinding::prior()
{
    m_dataset->prior();
}

void NavigatorBinding::next()
{
    m_dataset->next();
}

void NavigatorBinding::last()
{
    m_dataset->last();
}

void NavigatorBinding::edit()
{
    m_dataset->edit();
}

void NavigatorBinding::post()
{
    m_dataset->post();
}

void NavigatorBinding::cancel()
{
    m_dataset->cancel();
}

void NavigatorBinding::refresh()
{
    // Reading the rows again would drop edits that wait to be written: they are written first (an
    // open edit is posted), and when that fails nothing is read again and the edits stay.
    try {
        m_dataset->applyUpdates();
    } catch (const Error &e) {
        throw Error(QStringLiteral("未能刷新：修改未能写入数据库，仍保留未保存（%1）").arg(e.text()));
    }
    m_dataset->reload();
}

} // namespace vellora
