import QtQuick
import Kestalunid

// The two one-time checks of the home screen, placed inside it: the greeting of an
// administrator (once, right after the next frame once the profile says "isAdmin": true)
// and the look for a newer build (scheduled after the first frame; the update check waits
// 2 s, asks once and stays silent on any failure). Both run at most once per instance, so
// every new home screen (every sign-in) checks again.
Item {
    id: checks
    // The session shown (`profile` is the signed-in user's object).
    property QtObject appState: Kilm.session
    // The update check (`available`, `version`, `notes`, `required`, `start()`, `openLink()`
    // and the signal `found()`); null: an UpdateCheck on Program.updates, made when needed.
    property QtObject updateCheck: null

    // View state: each check happens once.
    property bool updateScheduled: false
    property bool greetingShown: false

    readonly property var profile: appState ? appState.profile : null
    property QtObject _updates: null
    property bool _ready: false

    onProfileChanged: _run()
    onAppStateChanged: _run()
    Component.onCompleted: {
        _ready = true
        _run()
    }

    function _run() {
        if (!_ready)
            return
        if (!updateScheduled) {
            updateScheduled = true
            updateFrame.request()
        }
        if (!greetingShown && profile && profile.isAdmin === true) {
            greetingShown = true
            greetingFrame.request()
        }
    }

    AfterFrame {
        id: updateFrame
        item: checks
        onDrawn: checks._checkForUpdate()
    }
    AfterFrame {
        id: greetingFrame
        item: checks
        onDrawn: checks._showAdminGreeting()
    }

    Component {
        id: ownUpdateCheck
        UpdateCheck {}
    }

    Connections {
        target: checks._updates
        ignoreUnknownSignals: true
        function onFound() { checks._showUpdateDialog() }
    }

    function _checkForUpdate() {
        if (!_updates)
            _updates = updateCheck ? updateCheck : ownUpdateCheck.createObject(checks, { service: Program.updates })
        if (_updates)
            _updates.start()
    }

    function _showAdminGreeting() {
        Kilm.showKilmDialog(checks, "Добро пожаловать, мошенник",
                            "Административный режим активен. Действия модерации записываются в журнал.",
                            function (dialog) {
                                return [{ text: "Продолжить", result: true, filled: true }]
                            }, { icon: "admin-panel", iconSize: 34 })
    }

    // A required update cannot be put off: no "Позже", no dismissal, and "Обновить" leaves the
    // dialog open (it can be pressed again).
    function _showUpdateDialog() {
        const update = _updates
        if (!update || !update.available)
            return
        const required = update.required === true
        Kilm.showKilmDialog(checks, "Доступна версия " + update.version, update.notes, function (dialog) {
            const actions = []
            if (!required)
                actions.push({ text: "Позже", result: false })
            actions.push({ text: "Обновить", result: true, filled: true, keepsOpen: required,
                           run: function () { update.openLink() } })
            return actions
        }, { icon: "system-update", dismissible: !required })
    }
}
