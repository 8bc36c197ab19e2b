#pragma once

// The program's icon in the desktop's notification area: the number of chats with unread
// messages on it, "Открыть" and "Выйти" in its menu, a click brings the window forward. Only
// where the desktop has such an area and the program runs a QApplication (the menu is a
// widget); `trayUnavailableReason` says why not.

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace kestalunid::messenger {

// Empty when the tray can be shown here, else why not (for the log).
QString trayUnavailableReason();

// The program icon with the count in a red badge in its upper right corner ("99+" above 99);
// the plain icon without unread chats.
QIcon badgedIcon(const QIcon &programIcon, int unreadChats);
QString trayToolTip(int unreadChats);

class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(const QIcon &programIcon, QObject *parent = nullptr);
    ~TrayIcon() override;

    void setUnreadChats(int count);
    int unreadChats() const { return m_unread; }
    QSystemTrayIcon &systemTrayIcon() { return *m_icon; }

Q_SIGNALS:
    void openRequested();
    void quitRequested();

private:
    QIcon m_programIcon;
    int m_unread = -1;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace kestalunid::messenger
