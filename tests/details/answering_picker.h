#pragma once

// A stand-in for the picture picker of a sheet or dialog in the program's window: it answers
// every request at once with one file, as the file dialog would once the person had chosen
// it, so no dialog opens. The picked file is read as the real picker reads it (MediaSupport),
// so its name, size and bytes are the file's.
//
//   QObject *picker = answeringPicker(program, file, sheet);   // before the picture row is pressed
//   sheet->setProperty("picker", QVariant::fromValue(picker));
//   ... picker->property("asked") (requests so far), property("requested") (the source asked for)

#include "support/program_window.h"

#include <QQmlComponent>
#include <QTest>
#include <QUrl>

namespace kestalunid::testing {

inline QObject *answeringPicker(ProgramWindow &program, const QString &file, QObject *owner)
{
    QQmlComponent component(&program.engine);
    component.setData("import QtQuick\n"
                      "import Kestalunid\n"
                      "QtObject {\n"
                      "    property url file\n"
                      "    property int asked: 0\n"
                      "    property string requested\n"
                      "    function pickImage(context, source) {\n"
                      "        asked += 1\n"
                      "        requested = source\n"
                      "        return Promise.resolve(source === 'gallery' ? MediaSupport.fromImagePicker(file, context)\n"
                      "                                                    : MediaSupport.fromFileDialog(file, context))\n"
                      "    }\n"
                      "}\n",
                      QUrl(QStringLiteral("memory:/AnsweringPicker.qml")));
    // the module's import may still be read by the engine's loader thread
    if (!QTest::qWaitFor([&] { return !component.isLoading(); }, 10000))
        qWarning("the stand-in picker did not load");
    QObject *picker = component.create(program.engine.contextForObject(program.root));
    if (!picker) {
        qWarning("%s", qPrintable(component.errorString()));
        return nullptr;
    }
    picker->setProperty("file", QUrl::fromLocalFile(file));
    picker->setParent(owner);
    return picker;
}

} // namespace kestalunid::testing
