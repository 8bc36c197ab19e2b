#pragma once

// Closing the window while the program stays in the notification area: the window hides
// instead, when `keepRunning` says so at that moment (a tray shows and the user chose it).

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>

namespace kestalunid::messenger {

class CloseToTray : public QObject {
    Q_OBJECT
public:
    CloseToTray(QWindow *window, std::function<bool()> keepRunning, QObject *parent = nullptr);
    ~CloseToTray() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
    std::function<bool()> m_keepRunning;
};

} // namespace kestalunid::messenger
