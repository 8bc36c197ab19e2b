#pragma once

// Decisions of the Windows host kept free of the Windows API, so that they run and are
// tested on every platform: title-bar theme, DPI scaling of the window and the command line.

#include <QRect>
#include <QSize>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestalunid::host {

// The smallest window in which every screen still fits (logical pixels).
inline QSize minimumWindowSize() { return QSize(400, 600); }

// "AppsUseLightTheme" (absent: leave the title bar as the system draws it) → dark title bar?
std::optional<bool> immersiveDarkTitleBar(std::optional<unsigned long> appsUseLightTheme);

// The window's rectangle in physical pixels for a monitor of `dpi` (96 is 100 %): origin and
// size multiplied by dpi / 96 and truncated.
QRect scaledWindowRect(const QRect &logical, unsigned dpi);

// Strict UTF-16 → UTF-8 of at most `limit` code units; an unpaired surrogate gives "".
std::string utf16ToUtf8(std::u16string_view text, std::size_t limit = 32767);

// Splits a Windows command line the way the system's argument parser does (the first word,
// the program, by its own rule; then quotes and backslashes).
std::vector<std::u16string> splitCommandLine(std::u16string_view commandLine);

// The program's arguments: the command line split, the program dropped, each as UTF-8.
QStringList commandLineArguments(std::u16string_view commandLine);

} // namespace kestalunid::host
