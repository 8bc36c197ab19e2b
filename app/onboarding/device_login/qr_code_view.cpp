/*
 * Keeps the encoded matrix beside its text, so encoding happens when the value changes, while a
 * new colour or size just repaints from the stored matrix.
 */
#include "qr_code_view.h"

#include <QPainter>

namespace kestalunid::onboarding {

QrCodeView::QrCodeView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void QrCodeView::setValue(const QString &value)
{
    if (value == m_value)
        return;
    m_value = value;
    // Encoded before the signal, because `modules` is announced by `valueChanged` too and reads
    // its number from this matrix.
    m_matrix = encodeQrCode(value);
    Q_EMIT valueChanged();
    update();
}

void QrCodeView::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void QrCodeView::paint(QPainter *painter)
{
    if (m_matrix.width == 0)
        return;
    const int side = int(std::min(width(), height()));
    // Whole pixels per module keep the edges sharp for a camera; at least one pixel.
    const int module = std::max(1, side / m_matrix.width);
    // For 29 modules in a 200-pixel square, `module` is 6, `drawn` is 174 and the margins are 13
    // on each side.
    const int drawn = module * m_matrix.width;
    const int left = (int(width()) - drawn) / 2;
    const int top = (int(height()) - drawn) / 2;
    for (int y = 0; y < m_matrix.width; ++y)
        for (int x = 0; x < m_matrix.width; ++x)
            if (m_matrix.isDark(x, y))
                painter->fillRect(left + x * module, top + y * module, module, module, m_color);
}

} // namespace kestalunid::onboarding
