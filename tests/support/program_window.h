#pragma once

// The program's window on a profile folder, built as the host builds it (offscreen), with
// helpers that drive it as a person does: clicks at an item's centre, keys, typed text.

#include <QObject>
#include <QPointF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStringList>
#include <memory>

namespace kestalunid::testing {

// Every screen the root has traced, in order.
class ScreenRecorder : public QObject {
    Q_OBJECT
public:
    QObject *root = nullptr;
    QStringList screens;
public Q_SLOTS:
    void record();
};

// The first visible item of that object name under `root` (depth first), or null.
QQuickItem *findVisibleItem(QQuickItem *root, const QString &name);
// The first item of that object name, visible or not.
QQuickItem *findAnyItem(QQuickItem *root, const QString &name);
// Whether a person sees the item: it and every item above it are visible and not see-through,
// and it lies inside the window.
bool drawnInWindow(QQuickItem *item);
// The text input inside a field component (its "input" property), or the item itself when it
// has none.
QQuickItem *inputOf(QQuickItem *field);

struct ProgramWindow {
    QQmlEngine engine;
    std::unique_ptr<QQuickView> view;
    QObject *root = nullptr;
    ScreenRecorder recorder;

    ProgramWindow(const QString &apiBase, const QString &profileDir, QSize size = QSize(1280, 720));
    ~ProgramWindow();

    QQuickItem *item(const QString &name) const { return findVisibleItem(view->contentItem(), name); }
    const QStringList &screens() const { return recorder.screens; }
    QVariant evaluate(const QString &expression);
    // The messenger start has ended (the program is not torn down while it writes keys).
    bool messengerSettled();
    // The item that has the keyboard focus, and its object name (or the nearest named parent's).
    QString focusName() const;
    // Whether the keyboard is in `item` (or in an item inside it).
    bool hasKeyboard(QQuickItem *item) const;
    // Presses Tab until the keyboard is in `item`; false when it is not reached in `limit` presses.
    bool tabTo(QQuickItem *item, int limit = 30);
    // The first visible item under `under` (the window when null) that screen readers announce
    // by this name, or null.
    QQuickItem *itemByAccessibleName(const QString &name, QQuickItem *under = nullptr);

    void click(QQuickItem *item);
    void clickAt(QQuickItem *item, QPointF local);
    // Clicks into an input and types the text.
    void type(QQuickItem *input, const QString &text);
    // Types into the input that has the focus (any characters, Cyrillic too).
    void typeText(const QString &text);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
};

} // namespace kestalunid::testing
