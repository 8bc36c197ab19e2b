#pragma once

// Pictures for the interface (avatars, backgrounds in rounded boxes): fetched through the
// client, so that a picture on the API's origin goes with the bearer token, decoded off the
// UI thread at the size it is shown and kept in a small cache of decoded pictures.

#include <QCache>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QUrl>

class QQmlEngine;

namespace kestalunid::design {

// Fetches the bytes of a remote picture (with whatever headers its origin needs).
class PictureFetcher {
public:
    virtual ~PictureFetcher() = default;
    virtual QCoro::Task<QByteArray> fetch(QUrl url) = 0;
};

class PictureLoader : public QObject {
    Q_OBJECT
public:
    // `fetcher` may be null: remote pictures then fail (local files still load).
    explicit PictureLoader(PictureFetcher *fetcher, QObject *parent = nullptr);

    // The picture scaled to cover `size` (device pixels; an empty size: at most 1024 on the
    // long side). Throws when it cannot be read or decoded.
    QCoro::Task<QImage> load(QUrl url, QSize size);

    // Decodes given picture bytes (an opened attachment) like `load`, kept in the same cache
    // under `key`. Throws when they are not a picture.
    QCoro::Task<QImage> decodeBytes(QString key, QByteArray bytes, QSize size);

    // Decodes encoded picture bytes scaled to cover `size`; a null image when they are not a
    // picture, or when the header tells a picture larger than kMaxPicturePixels or
    // kMaxPictureSide (never decoded at full size). Pure: runs on any thread.
    static QImage decode(const QByteArray &bytes, QSize size);
    static constexpr qint64 kMaxPicturePixels = 100LL * 1000 * 1000;
    static constexpr int kMaxPictureSide = 20000;

    // The loader the program installed on this engine, or null.
    static PictureLoader *of(QQmlEngine *engine);
    void installOn(QQmlEngine *engine);

private:
    static QString cacheKey(const QString &name, QSize size);

    PictureFetcher *m_fetcher;
    QCache<QString, QImage> m_decoded;
};

} // namespace kestalunid::design
