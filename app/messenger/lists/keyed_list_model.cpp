/*
 * Binds a list model to one client state object and keeps its announced figures in step with its
 * rows. Replacing the state happens inside a model reset, while the state's change signal and a
 * new search term lead to readState and refilter, which the concrete model supplies. These paths
 * finish with announceCounts, so count signals go out after the rows have settled.
 */
#include "keyed_list_model.h"

#include "core/app_state.h"

namespace kestalunid::lists {

KeyedListModel::KeyedListModel(QObject *parent) : QAbstractListModel(parent) {}

KeyedListModel::~KeyedListModel() = default;

QObject *KeyedListModel::appStateObject() const
{
    return m_state.data();
}

AppState *KeyedListModel::appState() const
{
    return m_state.data();
}

void KeyedListModel::setAppState(QObject *state)
{
    AppState *next = qobject_cast<AppState *>(state);
    if (next == m_state)
        return;
    // Drops both connections made in replaceState, so a later change or destruction of the old
    // state can't touch the new one's rows.
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    replaceState(next);
}

void KeyedListModel::replaceState(AppState *next)
{
    // A different state is a different world: the one occasion for a reset.
    beginResetModel();
    m_resetting = true;
    m_state = next;
    forgetAll();
    if (next) {
        connect(next, &AppState::changed, this, &KeyedListModel::stateChanged);
        // The state going away leaves the model empty rather than showing what it held.
        connect(next, &QObject::destroyed, this, [this] { replaceState(nullptr); });
        readState(*next);
    }
    m_resetting = false;
    endResetModel();
    Q_EMIT appStateChanged();
    announceCounts();
}

void KeyedListModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    // Going from "Ada" to " ada " changes the text but not the term, so the rows aren't filtered
    // again.
    const QString term = text.trimmed().toLower();
    const bool termChanged = term != m_searchTerm;
    m_searchTerm = term;
    if (termChanged)
        refilter();
    Q_EMIT searchTextChanged();
    announceCounts();
}

void KeyedListModel::stateChanged()
{
    if (!m_state)
        return;
    readState(*m_state);
    announceCounts();
}

void KeyedListModel::announceCounts()
{
    const int shown = rowCount();
    const int source = sourceSize();
    if (shown != m_announcedCount) {
        m_announcedCount = shown;
        Q_EMIT countChanged();
    }
    if (source != m_announcedSourceCount) {
        m_announcedSourceCount = source;
        Q_EMIT sourceCountChanged();
    }
}

} // namespace kestalunid::lists
