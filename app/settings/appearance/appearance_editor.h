#pragma once

// What the appearance settings change (QML type `AppearanceEditor`): reads the appearance map
// and writes each choice through the client state's `set`, the removals first. Without a
// client state (previews, the gallery) it edits the map of its `values` instead, so a preview
// answers as the program does.

#include "base/json/json.h"
#include "settings/rules/settings_rules.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

namespace kestalunid {
class AppState;
}

namespace kestalunid::frame {
class AppearanceValues;
}

namespace kestalunid::settings {

class AppearanceEditor : public QObject {
    Q_OBJECT
    // The program's operations (`Program.operations`): their client state is written. Any
    // other object (a stand-in) leaves the writes to `values`.
    Q_PROPERTY(QObject *operations READ operations WRITE setOperations NOTIFY sourceChanged)
    // The appearance in force (`Kilm.appearance`).
    Q_PROPERTY(QObject *values READ values WRITE setValues NOTIFY sourceChanged)
    // Changes with every change of the map: bindings that call the readers name it.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    explicit AppearanceEditor(QObject *parent = nullptr);

    QObject *operations() const { return m_operations; }
    void setOperations(QObject *operations);
    QObject *values() const;
    void setValues(QObject *values);
    int revision() const { return m_revision; }

    // The map as it is now.
    Json map() const;

    // The switch under the key; `fallback` when nothing (or no truth value) is stored.
    Q_INVOKABLE bool flag(const QString &key, bool fallback = true) const;
    Q_INVOKABLE QString choice(const QString &key, const QString &fallback) const;
    Q_INVOKABLE double number(const QString &key, double fallback, double low, double high) const;
    // Whether a text is stored under the key (a picture is set).
    Q_INVOKABLE bool hasText(const QString &key) const;
    Q_INVOKABLE QString theme() const;
    Q_INVOKABLE bool swatchSelected(const QString &key, qint64 argb) const;
    Q_INVOKABLE QString swatchName(qint64 argb) const;

    Q_INVOKABLE void setValue(const QString &key, const QVariant &value);
    Q_INVOKABLE void chooseSwatch(const QString &key, qint64 argb);
    Q_INVOKABLE void removeWallpaper();
    Q_INVOKABLE void removeAppBackground();
    Q_INVOKABLE void restoreDefaults();

    void apply(const AppearanceEdit &edit);

Q_SIGNALS:
    void sourceChanged();
    void changed();

private:
    AppState *state() const;
    void reconnect();
    void bump();

    QPointer<QObject> m_operations;
    QPointer<frame::AppearanceValues> m_values;
    QMetaObject::Connection m_stateConnection;
    QMetaObject::Connection m_valuesConnection;
    int m_revision = 0;
};

} // namespace kestalunid::settings
