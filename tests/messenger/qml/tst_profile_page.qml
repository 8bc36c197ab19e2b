import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Kestalunid

// The profile page: what it says for profiles with and without a user name, e-mail or bio,
// the media chips with the mouse and the keyboard, and where its buttons lead.
Item {
    id: scene
    width: 1000
    height: 900

    Component {
        id: stateComponent
        QtObject {
            property var profile: ({})
        }
    }
    Component {
        id: navigatorComponent
        PageNavigator {
            anchors.fill: parent
            home: Component { Item { objectName: "homeStandIn" } }
        }
    }
    Component {
        id: pageComponent
        ProfilePage {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "ProfilePage"
        when: windowShown

        function make(profile) {
            const state = createTemporaryObject(stateComponent, scene, { profile: profile })
            const page = createTemporaryObject(pageComponent, scene, { appState: state })
            verify(page)
            waitForRendering(page)
            return page
        }

        function test_texts_data() {
            return [
                { tag: "full profile",
                  profile: { displayName: "Анна Петрова", username: "anna_p", email: "anna@example.ru", bio: "Люблю горы." },
                  name: "Анна Петрова", username: "@anna_p", accent: true, email: "anna@example.ru", bio: "Люблю горы." },
                { tag: "no user name",
                  profile: { displayName: "Анна Петрова", email: "anna@example.ru" },
                  name: "Анна Петрова", username: "Пользователь не выбран", accent: false, email: "anna@example.ru", bio: "" },
                { tag: "empty user name, no e-mail",
                  profile: { displayName: "Олег", username: "" },
                  name: "Олег", username: "Пользователь не выбран", accent: false, email: "Не выполнен вход", bio: "" },
                { tag: "nothing at all",
                  profile: {},
                  name: "Мой профиль", username: "Пользователь не выбран", accent: false, email: "Не выполнен вход", bio: "" }
            ]
        }
        function test_texts(data) {
            const page = make(data.profile)
            compare(findChild(page, "title").text, "Профиль")
            compare(findChild(page, "profileName").text, data.name)
            const username = findChild(page, "profileUsername")
            compare(username.text, data.username)
            compare(Qt.colorEqual(username.color, Kilm.theme.accent), data.accent)
            const bio = findChild(page, "profileBio")
            compare(bio.visible, data.bio !== "")
            compare(bio.text, data.bio)
            const email = findChild(page, "emailRow")
            compare(email.title, "Email")
            compare(email.subtitle, data.email)
            compare(findChild(page, "accountSettingsRow").title, "Настройки аккаунта")
            compare(findChild(page, "profileAvatar").radiusSize, 48)
            compare(findChild(page, "editProfileButton").label, "Редактировать профиль")
            const editIcon = findChild(page, "editProfileIcon")
            compare(editIcon.Accessible.name, "Редактировать профиль")
            compare(editIcon.ToolTip.text, "Редактировать профиль")
            compare(findChild(page, "mediaEmptyState").parent.height, 190)
            compare(findChild(page, "mediaEmptyState").title, "Нет загруженных материалов")
            compare(page.prefersPanel, true)
            compare(page.panelWidth, 380)
        }

        function chip(page, i) {
            return findChild(page, "mediaTab-" + i)
        }

        function test_chipsChooseOneAtATime() {
            const page = make({ displayName: "Анна" })
            const labels = ["Медиа", "Файлы", "Голосовые", "Ссылки"]
            for (let i = 0; i < 4; ++i) {
                compare(chip(page, i).text, labels[i])
                compare(chip(page, i).Accessible.selected, i === 0)
            }
            mouseClick(chip(page, 2))
            compare(page.mediaTab, 2)
            for (let i = 0; i < 4; ++i)
                compare(chip(page, i).Accessible.selected, i === 2)
            // the chosen chip again keeps it
            mouseClick(chip(page, 2))
            compare(page.mediaTab, 2)
            verify(findChild(page, "mediaEmptyState").visible, "the same empty state for every chip")
        }

        function test_chipsWithTheKeyboard_data() {
            return [{ tag: "Space", key: Qt.Key_Space }, { tag: "Enter", key: Qt.Key_Return }]
        }
        function test_chipsWithTheKeyboard(data) {
            const page = make({ displayName: "Анна" })
            findChild(page, "accountSettingsRow").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            verify(chip(page, 0).activeFocus, "Tab goes from the rows to the chips")
            verify(chip(page, 0).visualFocus)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            verify(chip(page, 3).activeFocus)
            keyClick(data.key)
            compare(page.mediaTab, 3)
        }

        function test_buttonsLeadToTheirPages_data() {
            return [
                { tag: "edit icon", opener: "editProfileIcon", page: "EditProfile" },
                { tag: "edit button", opener: "editProfileButton", page: "EditProfile" },
                { tag: "account settings", opener: "accountSettingsRow", page: "SettingsDetail" }
            ]
        }
        function test_buttonsLeadToTheirPages(data) {
            const nav = createTemporaryObject(navigatorComponent, scene)
            const state = createTemporaryObject(stateComponent, scene, { profile: { displayName: "Анна", username: "anna_p" } })
            const page = Kilm.openPage(findChild(nav, "homeLoader").item, pageComponent, { properties: { appState: state } })
            verify(page)
            tryVerify(function () { return !nav.busy && nav.currentPage === page })
            waitForRendering(page)
            mouseClick(findChild(page, data.opener))
            tryVerify(function () { return nav.currentPage !== page && !nav.busy })
            const opened = nav.currentPage
            verify(opened.objectName.indexOf(data.page) === 0, opened.objectName)
            if (data.page === "SettingsDetail")
                compare(opened.kind, "account")
        }
    }
}
