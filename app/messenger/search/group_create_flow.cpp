#include "group_create_flow.h"

#include "frame/format/format_helpers.h"
#include "frame/root/pending_call.h"

namespace kestalunid::search {

GroupCreateFlow::GroupCreateFlow(QObject *parent) : QObject(parent), m_finder(new SearchController(this))
{
    m_finder->setKind(SearchController::Candidates);
    m_finder->setDelay(300);
    connect(m_finder, &SearchController::notice, this, &GroupCreateFlow::notice);
}

GroupCreateFlow::~GroupCreateFlow() = default;

void GroupCreateFlow::setOperations(QObject *operations)
{
    if (operations == m_operations)
        return;
    m_operations = operations;
    m_finder->setOperations(operations);
    Q_EMIT operationsChanged();
}

void GroupCreateFlow::setAppState(QObject *state)
{
    if (state == m_finder->appState())
        return;
    m_finder->setAppState(state);
    Q_EMIT appStateChanged();
}

void GroupCreateFlow::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void GroupCreateFlow::setDescription(const QString &description)
{
    if (description == m_description)
        return;
    m_description = description;
    Q_EMIT descriptionChanged();
}

void GroupCreateFlow::setChosen(const QString &userId, bool chosen)
{
    if (userId.isEmpty() || m_chosen.contains(userId) == chosen)
        return;
    if (chosen)
        m_chosen.append(userId);
    else
        m_chosen.removeAll(userId);
    m_finder->userModel()->setChosen(m_chosen);
    Q_EMIT chosenChanged();
}

void GroupCreateFlow::toggle(const QString &userId)
{
    setChosen(userId, !m_chosen.contains(userId));
}

bool GroupCreateFlow::choosePicture(const QUrl &url, const QString &fileName, qint64 size)
{
    if (url.isEmpty())
        return false;
    if (size > kPictureLimit) {
        Q_EMIT notice(QStringLiteral("Аватар должен быть меньше 10 МБ."));
        return false;
    }
    m_pictureUrl = url;
    m_pictureName = fileName;
    Q_EMIT pictureChanged();
    return true;
}

void GroupCreateFlow::create()
{
    if (m_busy)
        return;
    if (m_name.trimmed().isEmpty()) {
        Q_EMIT notice(QStringLiteral("Введите название группы."));
        return;
    }
    setBusy(true);
    if (!hasPicture()) {
        makeGroup(QVariant());
        return;
    }
    const QPointer<GroupCreateFlow> self(this);
    const QString mimeType = format::_mimeType(format::_fileExtension(m_pictureName));
    const bool called = frame::callPendingOperation(
        m_operations, "uploadAttachment",
        {QVariant::fromValue<QObject *>(this), QVariant(m_pictureUrl), mimeType, m_pictureName}, this,
        [self](const QVariant &attachment) {
            if (self)
                self->makeGroup(attachment.toMap().value(QStringLiteral("url")));
        },
        [self](const QString &message) {
            if (self)
                self->fail(message);
        });
    if (!called)
        setBusy(false);
}

void GroupCreateFlow::makeGroup(const QVariant &avatarUrl)
{
    const QPointer<GroupCreateFlow> self(this);
    const bool called = frame::callPendingOperation(
        m_operations, "createGroup",
        {QVariant::fromValue<QObject *>(this), m_name, m_chosen, avatarUrl, m_description}, this,
        [self](const QVariant &chat) {
            if (!self)
                return;
            self->setBusy(false);
            Q_EMIT self->created(chat);
        },
        [self](const QString &message) {
            if (self)
                self->fail(message);
        });
    if (!called)
        setBusy(false);
}

void GroupCreateFlow::fail(const QString &message)
{
    setBusy(false);
    Q_EMIT notice(message);
}

void GroupCreateFlow::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

} // namespace kestalunid::search
