/*
 * Builds the QML Main component in a QQuickView and drives it with synthetic mouse and key events.
 * The constructor hands the start values to the engine, creates the root, hooks up the screen
 * recorder and shows the view. Tests then find items by walking the item tree and pass them to the
 * click and typing helpers, which send their events to the view. If the component cannot be
 * created, root stays null and the view is left without content.
 */
#include "program_window.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QtQml/qqml.h>
#include <QQmlExpression>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace kestalunid::testing {

// Skips empty names and repeats in a row, but keeps a return to an earlier screen: a, a, b, a is
// recorded as a, b, a.
void ScreenRecorder::record()
{
    const QString screen = root->property("tracedScreen").toString();
    if (!screen.isEmpty() && (screens.isEmpty() || screens.last() != screen))
        screens << screen;
}

QQuickItem *findVisibleItem(QQuickItem *root, const QString &name)
{
    // A hidden item ends the search of its whole branch, since its children are not shown either.
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = findVisibleItem(child, name))
            return found;
    return nullptr;
}

QQuickItem *findAnyItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = findAnyItem(child, name))
            return found;
    return nullptr;
}

QQuickItem *inputOf(QQuickItem *field)
{
    if (!field)
        return nullptr;
    const QVariant input = field->property("input");
    // An item without an "input" property gives an invalid variant and stands for itself; a
    // property that holds no item gives null.
    return input.isValid() ? qvariant_cast<QQuickItem *>(input) : field;
}

bool drawnInWindow(QQuickItem *item)
{
    if (!item || !item->window())
        return false;
    // opacity() is the item's own value, not multiplied by its parents', so the whole chain is
    // checked. An item halfway through a fade does not count as drawn.
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->opacity() < 1.0)
            return false;
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF window(0, 0, item->window()->width(), item->window()->height());
    // Only the centre has to be inside: in a 1280 wide window an item from x 1200 to 1300 has its
    // centre at 1250 and passes.
    return window.contains(scene.center());
}

ProgramWindow::ProgramWindow(const QString &apiBase, const QString &profileDir, QSize size)
{
    engine.addImportPath(QStringLiteral(KESTALUNID_DATA_DIR));
    // Set before the component is created, so that code run during creation can already read it.
    engine.setProperty("kestalunidStart", QVariantMap{
        {QStringLiteral("apiBaseUrl"), apiBase},
        {QStringLiteral("profileDir"), profileDir},
    });
    view = std::make_unique<QQuickView>(&engine, nullptr);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(size);
    QQmlComponent component(&engine);
    const QUrl entry = QUrl::fromLocalFile(QDir(QStringLiteral(KESTALUNID_DATA_DIR)).filePath(QStringLiteral("test-main.qml")));
    // The source is the text given here; the URL serves as its base for resolving relative paths.
    component.setData("import Kestalunid\nMain {}\n", entry);
    root = component.create();
    if (!root) {
        qWarning() << component.errors();
        return;
    }
    recorder.root = root;
    // The signal is known only at run time through the root's meta-object, hence the string form
    // of connect. The direct call after it catches a screen set during creation, before the
    // connection existed.
    QObject::connect(root, SIGNAL(tracedScreenChanged()), &recorder, SLOT(record()));
    recorder.record();
    view->setContent(entry, &component, root);
    view->show();
    view->requestActivate();
}

ProgramWindow::~ProgramWindow()
{
    // The view deletes the root, so it goes first, while the recorder and the engine that the root
    // uses are still alive.
    view.reset();
}

QVariant ProgramWindow::evaluate(const QString &expression)
{
    // Runs in the root's own context with the root as scope, so the expression can use the names
    // visible there.
    QQmlExpression e(engine.contextForObject(root), root, expression);
    return e.evaluate();
}

bool ProgramWindow::messengerSettled()
{
    return !evaluate(QStringLiteral("Program.appState.loading")).toBool();
}

QString ProgramWindow::focusName() const
{
    // The focus is often on an unnamed inner item, so the nearest named parent answers; empty when
    // nothing has the focus or no item in the chain is named.
    for (QQuickItem *i = view->activeFocusItem(); i; i = i->parentItem())
        if (!i->objectName().isEmpty())
            return i->objectName();
    return {};
}

bool ProgramWindow::hasKeyboard(QQuickItem *item) const
{
    for (QQuickItem *i = view->activeFocusItem(); i; i = i->parentItem())
        if (i == item)
            return true;
    return false;
}

bool ProgramWindow::tabTo(QQuickItem *item, int limit)
{
    // Focus is checked before each press, so an item that already has the keyboard costs no Tab.
    for (int i = 0; i < limit && !hasKeyboard(item); ++i)
        key(Qt::Key_Tab);
    return hasKeyboard(item);
}

QQuickItem *ProgramWindow::itemByAccessibleName(const QString &name, QQuickItem *under)
{
    QQuickItem *from = under ? under : view->contentItem();
    if (!from || !from->isVisible())
        return nullptr;
    // Accessible is an attached QML property, so it is read by an expression in the item's
    // context. An item without a context is passed over, but its children are still searched.
    if (QQmlContext *context = qmlContext(from)) {
        QQmlExpression expression(context, from, QStringLiteral("Accessible.name"));
        if (expression.evaluate().toString() == name)
            return from;
    }
    const QList<QQuickItem *> children = from->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = itemByAccessibleName(name, child))
            return found;
    return nullptr;
}

void ProgramWindow::click(QQuickItem *item)
{
    clickAt(item, QPointF(item->width() / 2, item->height() / 2));
}

void ProgramWindow::clickAt(QQuickItem *item, QPointF local)
{
    // An item can exist before its layouts have placed it (a column positions its children
    // on the next frame), and a click at the old place lands elsewhere. A layout that keeps
    // moving (an animation) is not waited out: the click then goes where the item is now.
    for (QQuickItem *placing = item; placing; placing = placing->parentItem())
        (void)QQuickTest::qWaitForPolish(placing, 2000);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
}

void ProgramWindow::type(QQuickItem *input, const QString &text)
{
    click(input);
    // Waits for the focus to arrive. On a timeout the macro records a failure and returns from
    // this function, so nothing is typed.
    QTRY_VERIFY(input->hasActiveFocus());
    typeText(text);
}

void ProgramWindow::typeText(const QString &text)
{
    for (const QChar c : text) {
        // Splits by character code: "a" (97) goes as an ordinary key click, "Я" (1071) takes the
        // path below.
        if (c.unicode() < 128) {
            QTest::keyClick(view.get(), c.toLatin1());
            continue;
        }
        // Letters beyond ASCII (Cyrillic) come as a key press that carries its text.
        QTest::sendKeyEvent(QTest::Press, view.get(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, view.get(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void ProgramWindow::key(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(view.get(), Qt::Key(key), modifiers);
}

} // namespace kestalunid::testing
