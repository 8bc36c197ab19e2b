import QtQuick
import QtTest
import QtMultimedia
import Kestalunid

// Registration and profile editing with a scripted stand-in for the client's operations:
// the rules checked on save, the display name, what is sent about the photo, and the photo
// checks before an upload.
Item {
    id: scene
    width: 420
    height: 900

    QtObject {
        id: fakeOps
        property var calls: []
        property var last: null
        function pending() {
            const op = pendingComponent.createObject(scene)
            last = op
            return op
        }
        function saveProfile(owner, displayName, username, bio, avatarUrl, avatarChanged) {
            calls.push({ kind: "save", displayName: displayName, username: username, bio: bio,
                         avatarUrl: avatarUrl, avatarChanged: avatarChanged })
            return pending()
        }
        function uploadAttachment(owner, source, mimeType, fileName) {
            calls.push({ kind: "upload", source: source, mimeType: mimeType, fileName: fileName })
            return pending()
        }
    }
    Component {
        id: pendingComponent
        QtObject {
            signal succeeded(var result)
            signal failed(string message)
            signal finished()
            function succeed(result) { succeeded(result); finished() }
            function fail(message) { failed(message); finished() }
        }
    }
    Component {
        id: pickedComponent
        QtObject {
            property string name
            property string extension
            property url url
            property real bytes: 0
            function size() { return bytes }
        }
    }
    Component {
        id: registrationComponent
        RegistrationPage {
            operations: fakeOps
            appState: QtObject { property var profile: ({ email: "anna@example.ru" }) }
        }
    }
    Component {
        id: editComponent
        EditProfile {
            operations: fakeOps
            appState: QtObject {
                property var profile: ({ displayName: "Анна", username: "anna_p", bio: "Привет", avatarUrl: "/nonexistent/avatar.png" })
            }
        }
    }

    TestCase {
        name: "ProfileForms"
        when: windowShown

        function init() { fakeOps.calls = [] }

        function picked(name, extension, bytes) {
            return pickedComponent.createObject(scene, { name: name, extension: extension,
                                                         url: "file:///tmp/" + name, bytes: bytes })
        }

        function test_compactRegistrationChecksOnSaveAndJoinsName() {
            const page = createTemporaryObject(registrationComponent, scene, { width: 420, height: 900 })
            verify(findChild(page, "compactRegistrationForm"))
            page.firstName = " Иван "
            page.lastName = "   "
            page.username = "ab"
            page.save()
            compare(fakeOps.calls.length, 0)
            compare(findChild(page, "usernameField").error, "3–32 латинских символа; начните с буквы")
            page.username = "ivan_s"
            page.bio = "О себе"
            page.save()
            compare(fakeOps.calls.length, 1)
            compare(fakeOps.calls[0].displayName, "Иван")
            compare(fakeOps.calls[0].username, "ivan_s")
            compare(fakeOps.calls[0].bio, "О себе")
            compare(fakeOps.calls[0].avatarChanged, false)
            verify(page.saving)
            fakeOps.last.fail("Это имя пользователя уже занято.")
            verify(!page.saving)
            compare(page.errorText, "Это имя пользователя уже занято.")
            compare(page.username, "ivan_s")
        }

        function test_wideRegistrationHasNoBioAndItsOwnMessage() {
            const page = createTemporaryObject(registrationComponent, scene, { width: 1280, height: 800 })
            verify(findChild(page, "wideRegistrationForm"))
            verify(!findChild(page, "bioField"))
            verify(!findChild(page, "photoButton"))
            page.firstName = ""
            page.username = "1abc"
            page.save()
            compare(fakeOps.calls.length, 0)
            compare(findChild(page, "firstNameField").error, "Укажите имя")
            compare(findChild(page, "usernameField").error, "От 3 до 32 латинских букв, цифр и _")
            page.firstName = "Иван Смирнов"
            page.username = "ivan"
            page.save()
            compare(fakeOps.calls[0].bio, "")
            compare(fakeOps.calls[0].displayName, "Иван Смирнов")
        }

        function test_photoChecksThenUploadsAndIsSent_data() {
            return [
                { tag: "PNG in capitals", name: "cat.PNG", extension: "PNG", bytes: 10485760, mime: "image/png" },
                { tag: "gif", name: "cat.gif", extension: "gif", bytes: 100, mime: "image/jpeg" },
                { tag: "webp", name: "cat.webp", extension: "webp", bytes: 100, mime: "image/webp" }
            ]
        }
        function test_photoChecksThenUploadsAndIsSent(data) {
            const page = createTemporaryObject(registrationComponent, scene, { width: 420, height: 900 })
            const chooser = findChild(page, "photoChooser")
            chooser.upload(picked(data.name, data.extension, data.bytes))
            compare(fakeOps.calls[0].kind, "upload")
            compare(fakeOps.calls[0].mimeType, data.mime)
            compare(fakeOps.calls[0].fileName, data.name)
            verify(page.uploading)
            fakeOps.last.succeed({ url: "https://files.example/1" })
            verify(!page.uploading)
            page.firstName = "Иван"
            page.username = "ivan"
            page.save()
            compare(fakeOps.calls[1].avatarUrl, "https://files.example/1")
            compare(fakeOps.calls[1].avatarChanged, true)
        }

        function test_photoOverTenMegabytesIsRefused() {
            const page = createTemporaryObject(registrationComponent, scene, { width: 420, height: 900 })
            findChild(page, "photoChooser").upload(picked("big.jpg", "jpg", 10485761))
            compare(fakeOps.calls.length, 0)
            compare(page.errorText, "Фото профиля должно быть меньше 10 МБ.")
            verify(!page.uploading)
        }

        function test_editingFilledFromProfileSendsNoNewPhoto() {
            const page = createTemporaryObject(editComponent, scene, { width: 400, height: 760 })
            compare(findChild(page, "nameInput").text, "Анна")
            compare(findChild(page, "usernameInput").text, "anna_p")
            compare(findChild(page, "bioInput").text, "Привет")
            findChild(page, "usernameInput").text = "a b"
            page.save()
            compare(fakeOps.calls.length, 0)
            compare(findChild(page, "usernameInput").error, "От 3 до 32 латинских букв, цифр и _")
            findChild(page, "usernameInput").text = "anna_q"
            page.save()
            compare(fakeOps.calls[0].username, "anna_q")
            compare(fakeOps.calls[0].avatarChanged, false)
            compare(findChild(page, "saveButton").label, "Сохранение…")
        }

        function test_editingLimitsLengths() {
            const page = createTemporaryObject(editComponent, scene, { width: 400, height: 760 })
            const username = findChild(page, "usernameInput")
            username.text = "a".repeat(40)
            compare(username.text.length, 32)
            const bio = findChild(page, "bioInput")
            bio.text = "б".repeat(600)
            compare(bio.text.length, 500)
        }
    }

    // The picker's own rules that need no dialog to be answered by a person.
    MediaPicker { id: picker }
    MediaDevices { id: devices }

    TestCase {
        name: "MediaPicker"
        when: windowShown

        function test_fileDialogOffersImagesAndKeepsTheReportedExtension() {
            let result = "pending"
            picker.pickImage(scene, "file").then(function (media) { result = media })
            verify(picker.openDialog)
            verify(String(picker.openDialog.nameFilters[0]).indexOf("*.heic") > 0)
            picker.openDialog.selectedFile = Qt.resolvedUrl("fixtures/Holiday.JPG")
            compare(String(picker.openDialog.selectedFile), String(Qt.resolvedUrl("fixtures/Holiday.JPG")))
            picker.openDialog.accepted() // as when the person confirms that file
            tryVerify(function () { return result !== "pending" })
            compare(result.name, "Holiday.JPG")
            compare(result.extension, "JPG")

            let cancelled = "pending"
            picker.pickImage(scene, "gallery").then(function (media) { cancelled = media })
            verify(picker.openDialog)
            picker.openDialog.reject()
            tryVerify(function () { return cancelled !== "pending" })
            compare(cancelled, null)
        }

        function test_cameraWithoutCameraFailsWithAMessage() {
            if (devices.videoInputs.length > 0)
                skip("this computer has a camera")
            let message = ""
            picker.pickImage(scene, "camera").then(function () { message = "resolved" },
                                                   function (error) { message = error.message })
            tryVerify(function () { return message !== "" }, 10000)
            verify(message.indexOf("Камера") === 0, message)
        }
    }
}
