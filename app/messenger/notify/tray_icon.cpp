#include "tray_icon.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace kestalunid::messenger {

QString trayUnavailableReason()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return QStringLiteral("программа запущена без QApplication");
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return QStringLiteral("у рабочего стола нет области уведомлений");
    return {};
}

QIcon badgedIcon(const QIcon &programIcon, int unreadChats)
{
    if (unreadChats <= 0)
        return programIcon;
    QIcon badged;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = programIcon.pixmap(side, side);
        if (pixmap.isNull()) {
            pixmap = QPixmap(side, side);
            pixmap.fill(Qt::transparent);
        }
        pixmap.setDevicePixelRatio(1.0);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QString label = unreadChats > 99 ? QStringLiteral("99+") : QString::number(unreadChats);
        const qreal diameter = side * 0.62;
        const QRectF badge(side - diameter, 0, diameter, diameter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFF, 0x3B, 0x30));
        painter.drawEllipse(badge);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(qMax(6, int(diameter * (label.size() > 2 ? 0.4 : 0.62))));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, label);
        painter.end();
        badged.addPixmap(pixmap);
    }
    return badged;
}

QString trayToolTip(int unreadChats)
{
    if (unreadChats <= 0)
        return QStringLiteral("Kestalunid");
    return QStringLiteral("Kestalunid — непрочитанных чатов: %1").arg(unreadChats);
}

TrayIcon::TrayIcon(const QIcon &programIcon, QObject *parent)
    : QObject(parent)
    , m_programIcon(programIcon)
    , m_menu(std::make_unique<QMenu>())
    , m_icon(std::make_unique<QSystemTrayIcon>())
{
    QAction *open = m_menu->addAction(QStringLiteral("Открыть"));
    m_menu->addSeparator();
    QAction *quit = m_menu->addAction(QStringLiteral("Выйти"));
    connect(open, &QAction::triggered, this, &TrayIcon::openRequested);
    connect(quit, &QAction::triggered, this, &TrayIcon::quitRequested);
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT openRequested();
    });
    setUnreadChats(0);
    m_icon->show();
}

TrayIcon::~TrayIcon()
{
    m_icon->hide();
}

void TrayIcon::setUnreadChats(int count)
{
    count = qMax(0, count);
    if (count == m_unread)
        return;
    m_unread = count;
    m_icon->setIcon(badgedIcon(m_programIcon, count));
    m_icon->setToolTip(trayToolTip(count));
}

} // namespace kestalunid::messenger
