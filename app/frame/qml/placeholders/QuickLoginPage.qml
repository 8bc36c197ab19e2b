import QtQuick
import Kestalunid

// Placeholder of QR device login until it is built.
PlaceholderPage {
    screenName: "QuickLoginPage"
    title: "Вход по QR-коду"
}
