#include "search_controller.h"

#include "frame/root/pending_call.h"

namespace kestalunid::search {

SearchController::SearchController(QObject *parent)
    : QObject(parent)
    , m_users(new UserResultModel(this))
    , m_messages(new MessageResultModel(this))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(350);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        Q_EMIT waitingChanged();
        fire();
    });
    connect(m_users, &UserResultModel::countChanged, this, &SearchController::settle);
    connect(m_messages, &MessageResultModel::countChanged, this, &SearchController::settle);
}

SearchController::~SearchController() = default;

void SearchController::setKind(Kind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    if (m_kind == Candidates && shortQuery())
        m_users->showContacts();
    Q_EMIT kindChanged();
    settle();
}

void SearchController::setOperations(QObject *operations)
{
    if (operations == m_operations)
        return;
    m_operations = operations;
    Q_EMIT operationsChanged();
}

QObject *SearchController::appState() const
{
    return m_users->appStateObject();
}

void SearchController::setAppState(QObject *state)
{
    if (state == m_users->appStateObject())
        return;
    m_users->setAppState(state);
    if (m_kind == Candidates && shortQuery())
        m_users->showContacts();
    Q_EMIT appStateChanged();
    settle();
}

void SearchController::setChatId(const QString &chatId)
{
    if (chatId == m_chatId)
        return;
    m_chatId = chatId;
    Q_EMIT chatIdChanged();
}

void SearchController::setDelay(int ms)
{
    if (ms == m_timer.interval())
        return;
    m_timer.setInterval(ms);
    Q_EMIT delayChanged();
}

int SearchController::resultCount() const
{
    return m_kind == Messages ? m_messages->count() : m_users->count();
}

QString SearchController::view() const
{
    const bool none = resultCount() == 0;
    switch (m_kind) {
    case Messages:
    case Users:
        if (!m_errorText.isEmpty())
            return QStringLiteral("error");
        if (shortQuery())
            return QStringLiteral("hint");
        // Between the keystroke and the answer the (possibly empty) list stays under the
        // progress bar rather than flashing "nothing found".
        return none && !m_searching && !waiting() ? QStringLiteral("empty") : QStringLiteral("results");
    case Members:
        // A search that found nobody looks the same as an empty field.
        return none && !m_searching ? QStringLiteral("prompt") : QStringLiteral("results");
    case Candidates:
        return none ? QStringLiteral("prompt") : QStringLiteral("results");
    }
    return QStringLiteral("results");
}

void SearchController::search(const QString &text)
{
    if (m_stopped)
        return;
    if (text != m_text) {
        m_text = text;
        Q_EMIT textChanged();
    }
    stopTimer();
    if (m_kind == Messages || m_kind == Users) {
        if (shortQuery()) {
            // Nothing to wait for: an answer still on its way is no longer wanted.
            ++m_sequence;
            setSearching(false);
            clearResults();
            setErrorText(QString());
        } else {
            startTimer();
        }
    } else {
        startTimer();
    }
    settle();
}

void SearchController::fire()
{
    if (m_stopped)
        return;
    const quint64 sequence = ++m_sequence;
    if ((m_kind == Members || m_kind == Candidates) && shortQuery()) {
        setSearching(false);
        if (m_kind == Candidates)
            m_users->showContacts();
        else
            clearResults();
        settle();
        return;
    }
    const QPointer<SearchController> self(this);
    const auto succeeded = [self, sequence](const QVariant &result) {
        if (self)
            self->takeAnswer(sequence, result);
    };
    const auto failed = [self, sequence](const QString &message) {
        if (self)
            self->takeFailure(sequence, message);
    };
    bool called = false;
    if (m_kind == Messages)
        called = frame::callPendingOperation(m_operations, "searchMessages", {QVariant::fromValue<QObject *>(this), m_chatId, m_text},
                                             this, succeeded, failed);
    else
        called = frame::callPendingOperation(m_operations, "searchUsers", {QVariant::fromValue<QObject *>(this), m_text}, this,
                                             succeeded, failed);
    if (!called) {
        settle();
        return;
    }
    ++m_requestCount;
    Q_EMIT requestCountChanged();
    setSearching(true);
    settle();
}

void SearchController::takeAnswer(quint64 sequence, const QVariant &result)
{
    if (m_stopped || sequence != m_sequence)
        return;
    const QVariantList items = result.toList();
    if (m_kind == Messages)
        m_messages->showFound(items);
    else
        m_users->showFound(items);
    setErrorText(QString());
    setSearching(false);
    settle();
}

void SearchController::takeFailure(quint64 sequence, const QString &message)
{
    if (m_stopped || sequence != m_sequence)
        return;
    if (m_kind == Messages || m_kind == Users)
        setErrorText(message);
    else
        Q_EMIT notice(message);
    setSearching(false);
    settle();
}

void SearchController::pick(const QString &userId)
{
    if (m_picking || m_stopped || userId.isEmpty() || (m_kind != Users && m_kind != Members))
        return;
    const QPointer<SearchController> self(this);
    const bool members = m_kind == Members;
    const auto succeeded = [self, members](const QVariant &result) {
        if (!self)
            return;
        self->setPicking(false);
        Q_EMIT self->picked(members ? QVariant(true) : result);
    };
    const auto failed = [self](const QString &message) {
        if (!self)
            return;
        self->setPicking(false);
        Q_EMIT self->notice(message);
    };
    const QVariant owner = QVariant::fromValue<QObject *>(this);
    const bool called = members
        ? frame::callPendingOperation(m_operations, "addGroupMember", {owner, m_chatId, userId}, this, succeeded, failed)
        : frame::callPendingOperation(m_operations, "createDirectChat", {owner, userId}, this, succeeded, failed);
    if (called)
        setPicking(true);
}

void SearchController::stop()
{
    m_stopped = true;
    ++m_sequence;
    stopTimer();
    setSearching(false);
    settle();
}

void SearchController::startTimer()
{
    m_timer.start();
    Q_EMIT waitingChanged();
}

void SearchController::stopTimer()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    Q_EMIT waitingChanged();
}

void SearchController::setSearching(bool searching)
{
    if (searching == m_searching)
        return;
    m_searching = searching;
    Q_EMIT searchingChanged();
}

void SearchController::setErrorText(const QString &text)
{
    if (text == m_errorText)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

void SearchController::setPicking(bool picking)
{
    if (picking == m_picking)
        return;
    m_picking = picking;
    Q_EMIT pickingChanged();
}

void SearchController::clearResults()
{
    if (m_kind == Messages)
        m_messages->clear();
    else
        m_users->clear();
}

void SearchController::settle()
{
    const int count = resultCount();
    if (count != m_announcedCount) {
        m_announcedCount = count;
        Q_EMIT resultCountChanged();
    }
    const QString current = view();
    if (current != m_announcedView) {
        m_announcedView = current;
        Q_EMIT viewChanged();
    }
}

} // namespace kestalunid::search
