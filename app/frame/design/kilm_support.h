#pragma once

// C++ side of the design system for QML (`KilmSupport`): avatar rules, the shipped fonts and
// pictures of the "data" folder, picture locations.

#include <QColor>
#include <QObject>
#include <QJSEngine>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

namespace kestalunid::design {

class KilmSupport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl assetsUrl READ assetsUrl CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
public:
    static KilmSupport *create(QQmlEngine *engine, QJSEngine *);
    explicit KilmSupport(const QString &assetsDir, QObject *parent = nullptr);

    Q_INVOKABLE QString avatarInitials(const QString &name) const;
    Q_INVOKABLE QColor _avatarColor(const QString &name) const;
    // A stored picture's location (local path, file URL or web URL) as an image source;
    // an empty URL for anything else.
    Q_INVOKABLE QUrl imageSource(const QVariant &location) const;
    // A picture named by data from outside (the avatar of a user or a chat): an https URL, or
    // one of the program's own assets; anything else (a bare path, file:, http:) gives an empty
    // URL, so a server cannot make the program read a file of this computer.
    Q_INVOKABLE QUrl remotePictureSource(const QVariant &location) const;
    // A monochrome icon "assets/icons/<name>.svg" drawn in `color` (its "currentColor").
    Q_INVOKABLE QUrl icon(const QString &name, const QColor &color) const;
    // "assets/<relative>" of the data folder.
    Q_INVOKABLE QUrl asset(const QString &relative) const;

    QUrl assetsUrl() const;
    // "Geist" when its files loaded, otherwise the system's default family.
    QString fontFamily() const { return m_fontFamily; }

    // Finds "assets" in the engine's import paths (the data folder is one of them).
    static QString findAssetsDir(const QQmlEngine &engine);
    // Registers every font file under `dir`; a damaged file is skipped. Returns the families.
    static QStringList loadFonts(const QString &dir);

private:
    QString m_assetsDir;
    QString m_fontFamily;
};

} // namespace kestalunid::design
