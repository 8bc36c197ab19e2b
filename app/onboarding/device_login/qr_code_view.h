#pragma once

// Draws the QR code of a text (`QrCodeView { value: … }`): black modules on a transparent
// background, each module a whole number of pixels, centred in the item.

#include "qr_code_matrix.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::onboarding {

class QrCodeView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // Modules per side of the current code; 0 when there is none.
    Q_PROPERTY(int modules READ modules NOTIFY valueChanged)
public:
    explicit QrCodeView(QQuickItem *parent = nullptr);

    QString value() const { return m_value; }
    void setValue(const QString &value);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    int modules() const { return m_matrix.width; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void valueChanged();
    void colorChanged();

private:
    QString m_value;
    QColor m_color = Qt::black;
    QrCodeMatrix m_matrix;
};

} // namespace kestalunid::onboarding
