/*
 * Serves the appearance settings from one of two sources, picked again on every call: the client
 * state when the operations object is a frame::Operations, otherwise the values object. Reads go
 * through map() and answer with the caller's fallback when a key is missing or holds the wrong
 * JSON type. Writes become an AppearanceEdit and all pass through apply(). A change in either
 * source reaches bump(), and the new revision makes QML bindings read again.
 */
#include "appearance_editor.h"

#include "core/app_state.h"
#include "frame/root/appearance_values.h"
#include "frame/root/operations.h"

#include <QDateTime>

namespace kestalunid::settings {

AppearanceEditor::AppearanceEditor(QObject *parent)
    : QObject(parent)
{
}

void AppearanceEditor::setOperations(QObject *operations)
{
    if (operations == m_operations)
        return;
    m_operations = operations;
    reconnect();
    Q_EMIT sourceChanged();
}

QObject *AppearanceEditor::values() const
{
    return m_values;
}

void AppearanceEditor::setValues(QObject *values)
{
    // An object of another type casts to null, so passing one clears the current values rather
    // than keeping the old ones.
    auto *typed = qobject_cast<frame::AppearanceValues *>(values);
    if (typed == m_values)
        return;
    m_values = typed;
    reconnect();
    Q_EMIT sourceChanged();
}

AppState *AppearanceEditor::state() const
{
    // The QPointer turns null when the operations object is destroyed, and the cast then yields
    // null, so reads and writes fall over to the values object.
    auto *operations = qobject_cast<frame::Operations *>(m_operations.data());
    return operations ? &operations->state() : nullptr;
}

void AppearanceEditor::reconnect()
{
    // The old connections go first; otherwise a replaced source would keep raising the revision,
    // and setting one source twice would count each change twice.
    disconnect(m_stateConnection);
    disconnect(m_valuesConnection);
    if (AppState *client = state())
        m_stateConnection = connect(client, &AppState::changed, this, &AppearanceEditor::bump);
    if (m_values)
        m_valuesConnection = connect(m_values, &frame::AppearanceValues::mapChanged, this, &AppearanceEditor::bump);
    // Swapping the source can change what map() returns without any signal from the new source, so
    // the revision rises here too.
    bump();
}

void AppearanceEditor::bump()
{
    ++m_revision;
    Q_EMIT changed();
}

Json AppearanceEditor::map() const
{
    // The client state wins outright: the two maps are never merged, so a key missing there falls
    // back even if the values object has it.
    if (const AppState *client = state())
        return client->appearance();
    return m_values ? m_values->json() : Json::object();
}

bool AppearanceEditor::flag(const QString &key, bool fallback) const
{
    const Json current = map();
    const auto found = current.find(key.toStdString());
    // The type is tested before get, which throws on a mismatch; a stored 1 or "true" therefore
    // gives the fallback.
    return found != current.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

QString AppearanceEditor::choice(const QString &key, const QString &fallback) const
{
    const Json current = map();
    const auto found = current.find(key.toStdString());
    return found != current.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : fallback;
}

double AppearanceEditor::number(const QString &key, double fallback, double low, double high) const
{
    return clampedNumber(map(), key, fallback, low, high);
}

bool AppearanceEditor::hasText(const QString &key) const
{
    const Json current = map();
    const auto found = current.find(key.toStdString());
    return found != current.end() && found->is_string();
}

QString AppearanceEditor::theme() const
{
    return themeChoice(map());
}

bool AppearanceEditor::swatchSelected(const QString &key, qint64 argb) const
{
    return settings::swatchSelected(map(), key, argb);
}

QString AppearanceEditor::swatchName(qint64 argb) const
{
    return settings::swatchName(argb);
}

void AppearanceEditor::setValue(const QString &key, const QVariant &value)
{
    apply({{}, key, jsonFromVariant(value)});
}

void AppearanceEditor::chooseSwatch(const QString &key, qint64 argb)
{
    apply(swatchEdit(key, argb));
}

void AppearanceEditor::removeWallpaper()
{
    apply(removeWallpaperEdit(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)));
}

void AppearanceEditor::removeAppBackground()
{
    apply(removeAppBackgroundEdit(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)));
}

void AppearanceEditor::restoreDefaults()
{
    apply(restoreDefaultsEdit());
}

void AppearanceEditor::apply(const AppearanceEdit &edit)
{
    if (AppState *client = state()) {
        for (const QString &removal : edit.removals)
            client->removeAppearanceKey(removal);
        client->set(edit.key, edit.value); // stores itself; a failed save keeps the change in memory
        return;
    }
    // With neither source present the edit is dropped without a signal.
    if (!m_values)
        return;
    // The edit is made on a copy and handed back whole, so removals and the new value arrive in a
    // single setJson call.
    Json next = m_values->json();
    applyEdit(next, edit);
    m_values->setJson(next);
}

} // namespace kestalunid::settings
