#pragma once

// The Windows parts of the program: console attach, COM for the UI thread, the title bar
// that follows the system's light or dark app mode, and the UTF-16 command line.

#include <QStringList>

class QWindow;

namespace kestalunid::host {

// Attaches to the parent's console; creates one when that fails under a debugger.
void attachConsole();

// COM as a single-threaded apartment for the UI thread, for as long as it lives.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

private:
    bool m_initialized = false;
};

// The process's arguments from its UTF-16 command line, the program dropped.
QStringList processArguments();

// Dark or light title bar after "AppsUseLightTheme"; follows later changes of the setting.
void applyTitleBarTheme(QWindow &window);

} // namespace kestalunid::host
