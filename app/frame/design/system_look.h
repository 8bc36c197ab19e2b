#pragma once

// What the desktop says about the look on Linux, read from the XDG desktop portal's settings
// over D-Bus and followed while the program runs: the colour scheme (dark, light or no
// preference) and whether animations are on. Elsewhere, and without a portal, nothing is
// known and the callers keep their own defaults.

#include <QDBusVariant>
#include <QObject>
#include <QVariant>
#include <optional>

namespace kestalunid::design {

class SystemLook : public QObject {
    Q_OBJECT
public:
    explicit SystemLook(QObject *parent = nullptr);

    // True: dark, false: light; empty: the desktop states no preference (or cannot be asked).
    std::optional<bool> prefersDark() const { return m_prefersDark; }
    // False when the desktop asks for animations to be off; empty when unknown.
    std::optional<bool> animations() const { return m_animations; }

    // One portal setting as it arrives (a D-Bus variant, possibly nested). Pure.
    static std::optional<bool> darkFromColorScheme(const QVariant &value);
    static std::optional<bool> animationsFromSetting(const QVariant &value);

    // Applies a setting (namespace, key, value) as the portal reports it.
    void apply(const QString &group, const QString &key, const QVariant &value);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void readAtStart();
    std::optional<bool> m_prefersDark;
    std::optional<bool> m_animations;
};

} // namespace kestalunid::design
