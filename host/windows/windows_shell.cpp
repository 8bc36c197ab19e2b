/*
 * Connects the program to Windows: console output, COM on the calling thread, the command line and
 * the title-bar colour. The title bar is set once from the registry value and again whenever a
 * message filter sees a settings or colour change for that window. The decisions themselves, such
 * as how a registry value maps to dark or light, are left to the functions of the window rules.
 */
#include "windows_shell.h"

#include "../window_rules.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWindow>
#include <cstdio>
#include <io.h>
#include <iostream>
#include <objbase.h>
#include <windows.h>
#include <dwmapi.h>

namespace kestalunid::host {

namespace {

void reopenStream(FILE *stream, int descriptor)
{
    FILE *reopened = nullptr;
    // When the console cannot be opened for this stream, its descriptor is made a copy of
    // stdout's.
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0)
        _dup2(_fileno(stdout), descriptor);
}

std::optional<unsigned long> readAppsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    // Only a DWORD is accepted; a missing value or another type gives nullopt, and the title bar
    // is then left alone.
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER,
                                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

void setTitleBar(HWND hwnd)
{
    const std::optional<bool> dark = immersiveDarkTitleBar(readAppsUseLightTheme());
    if (!dark)
        return;
    const BOOL enable = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(hwnd, 20 /* immersive dark mode */, &enable, sizeof(enable));
}

// Re-applies the title-bar theme when the desktop's colours change.
class ThemeFollower : public QAbstractNativeEventFilter {
public:
    explicit ThemeFollower(HWND hwnd)
        : m_hwnd(hwnd)
    {
    }
    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->hwnd == m_hwnd && (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED || msg->message == WM_SETTINGCHANGE))
            setTitleBar(m_hwnd);
        // False lets the message continue to Qt, which needs it for its own handling.
        return false;
    }

private:
    HWND m_hwnd;
};

} // namespace

void attachConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS) || (IsDebuggerPresent() && AllocConsole())) {
        reopenStream(stdout, 1);
        reopenStream(stderr, 2);
        std::ios::sync_with_stdio();
    }
}

ComApartment::ComApartment()
    : m_initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
{
}

ComApartment::~ComApartment()
{
    // Only a successful initialisation may be balanced. S_FALSE, meaning COM was already
    // initialised on this thread, also counts as success and needs its own call.
    if (m_initialized)
        CoUninitialize();
}

QStringList processArguments()
{
    const wchar_t *line = GetCommandLineW();
    // On Windows wchar_t is a 16-bit unit, so the text can be viewed as char16_t without
    // conversion.
    return commandLineArguments(std::u16string_view(reinterpret_cast<const char16_t *>(line), wcslen(line)));
}

void applyTitleBarTheme(QWindow &window)
{
    // Asking for winId creates the native window if there is none yet, so this works before the
    // window is shown.
    const HWND hwnd = reinterpret_cast<HWND>(window.winId());
    setTitleBar(hwnd);
    static ThemeFollower *follower = nullptr;
    if (!follower) {
        follower = new ThemeFollower(hwnd);
        QCoreApplication::instance()->installNativeEventFilter(follower);
    }
}

} // namespace kestalunid::host
