import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// The look of the program (`chat` false) or of the chats (`chat` true): the theme, a preview
// with sample bubbles, the text size, the message shape, the app background and the chat
// wallpaper with their pictures, the colours, the switches and the way back to the defaults.
Item {
    id: body
    property Item detail: null
    property bool chat: false
    readonly property AppearanceEditor editor: detail ? detail.editor : null
    readonly property int revision: editor ? editor.revision : 0
    readonly property var look: Kilm.appearance
    readonly property bool hasWallpaper: revision >= 0 && editor !== null && editor.hasText("wallpaperImage")
    readonly property bool hasBackground: revision >= 0 && editor !== null && editor.hasText("appBackgroundImage")
    readonly property real fontSize: revision >= 0 && editor ? editor.number("fontSize", 14, 12, 20) : 14
    readonly property var wallpaperColours: [0xFFF5F5F7, 0xFFFFFFFF, 0xFFE8F3FF, 0xFFEEF8F2, 0xFFFFF3E6, 0xFFFFEDF3,
                                             0xFF09090B, 0xFF111D27, 0xFF172520, 0xFF241C2C, 0xFF28211B, 0xFF303036]
    readonly property var accentColours: [0xFF2AABEE, 0xFF007AFF, 0xFF5856D6, 0xFFAF52DE, 0xFF14B8A6, 0xFF34C759,
                                          0xFF00C7BE, 0xFFA78BFA, 0xFFFB7185, 0xFFFF2D55, 0xFFFF3B30, 0xFFF59E0B,
                                          0xFFFF9500, 0xFF60A5FA]
    readonly property var incomingColours: [0xFF141418, 0xFF18332D, 0xFF27243F, 0xFF342229, 0xFF303036]
    property bool picking: false

    MediaPicker { id: picker }

    // Picks a picture, keeps a copy in the program's own folder and stores its location.
    function pickPicture(key, title, errorPrefix) {
        if (picking)
            return
        picking = true
        picker.chooseMediaSource(body, { camera: false, title: title }).then(function (source) {
            if (!source) {
                body.picking = false
                return null
            }
            return picker.pickImage(body, source)
        }).then(function (picked) {
            if (!picked) {
                body.picking = false
                return
            }
            const op = body.detail.ops.storeSettingsPicture(body, picked.url, picked.name)
            op.succeeded.connect(function (uri) {
                body.picking = false
                body.editor.setValue(key, String(uri))
            })
            op.failed.connect(function (message) {
                body.picking = false
                Kilm.notice(body, errorPrefix + message)
            })
        }, function (error) {
            body.picking = false
            Kilm.notice(body, errorPrefix + (error && error.message ? error.message : String(error)))
        })
    }

    function percent(value) {
        return Math.round(value * 100) + " %"
    }

    PageBody {
        id: page
        SectionLabel { text: "Тема оформления" }
        SettingsThemeCards { width: parent.width; editor: body.editor }
        Item { width: 1; height: 20 }

        SectionLabel { text: "Предпросмотр" }
        Rectangle {
            id: preview
            objectName: "appearancePreview"
            width: parent.width
            height: samples.height + 32
            radius: 16
            clip: true
            color: body.look ? body.look.wallpaper : Kilm.theme.background
            border.width: 1
            border.color: Kilm.theme.divider
            Image {
                objectName: "previewWallpaper"
                anchors.fill: parent
                source: body.look && body.look.wallpaperImage !== "" ? KilmSupport.imageSource(body.look.wallpaperImage) : ""
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                cache: false
                opacity: body.look ? body.look.wallpaperOpacity : 1
                visible: status === Image.Ready
            }
            Column {
                id: samples
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 10
                Bubble {
                    objectName: "sampleIncoming"
                    maximumWidth: Math.min(360, samples.width * 0.8)
                    text: "Так выглядят входящие сообщения"
                }
                Bubble {
                    objectName: "sampleOutgoing"
                    anchors.right: parent.right
                    maximumWidth: Math.min(360, samples.width * 0.8)
                    outgoing: true
                    text: "А так — ваши сообщения"
                }
            }
        }
        Item { width: 1; height: 20 }

        SectionLabel { text: "Размер шрифта" }
        Panel {
            Item {
                implicitWidth: 320
                implicitHeight: Math.max(56, sizeLabel.implicitHeight + 24)
                height: implicitHeight
                Text {
                    id: smallA
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: "A"
                    font: Kilm.kilmText(12).font
                    color: Kilm.secondaryText
                }
                SettingsSlider {
                    id: fontSlider
                    objectName: "fontSizeSlider"
                    anchors.left: smallA.right
                    anchors.leftMargin: 10
                    anchors.right: bigA.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Размер шрифта"
                    from: 12
                    to: 20
                    stepSize: 1
                    snapMode: Slider.SnapAlways
                    value: body.fontSize
                    moveAction: function (v) { body.editor.setValue("fontSize", Math.round(v)) }
                }
                Text {
                    id: bigA
                    anchors.right: sizeLabel.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: "A"
                    font: Kilm.kilmText(20).font
                    color: Kilm.secondaryText
                }
                Text {
                    id: sizeLabel
                    objectName: "fontSizeLabel"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: Math.round(fontSlider.value) + " px"
                    font: Kilm.kilmText(14, { weight: Font.DemiBold }).font
                    color: Kilm.theme.onSurface
                }
            }
        }

        Panel {
            SettingsChoiceRow {
                editor: body.editor
                key: "shape"
                iconName: "chat"
                title: "Форма сообщений"
                options: ["Округлые", "Угловатые"]
                fallback: "Округлые"
            }
        }

        Column {
            width: parent.width
            visible: !body.chat
            SectionLabel { text: "Фон всего приложения" }
            Panel {
                width: parent.width
                KilmListRow {
                    objectName: "appBackgroundRow"
                    iconName: "photo-library"
                    title: body.hasBackground ? "Заменить общий фон" : "Установить общий фон"
                    subtitle: "Изображение будет видно на всех основных экранах"
                    wrapSubtitle: true
                    enabled: !body.picking
                    tapAction: function () {
                        body.pickPicture("appBackgroundImage", "Фон всего приложения", "Не удалось установить фон: ")
                    }
                }
            }
            Panel {
                width: parent.width
                visible: body.hasBackground
                SettingsValueSlider {
                    editor: body.editor
                    key: "appBackgroundOpacity"
                    title: "Прозрачность фона"
                    fallback: 0.45
                    from: 0.1
                    to: 1.0
                }
                SettingsValueSlider {
                    editor: body.editor
                    key: "appBackgroundShade"
                    title: "Затемнение фона"
                    fallback: 0.35
                    from: 0
                    to: 0.8
                }
                KilmListRow {
                    objectName: "removeAppBackgroundRow"
                    iconName: "trash"
                    title: "Удалить общий фон"
                    danger: true
                    tapAction: function () { body.editor.removeAppBackground() }
                }
            }
        }

        SectionLabel { text: "Фон чата" }
        Panel {
            KilmListRow {
                objectName: "wallpaperRow"
                iconName: "photo-library"
                title: body.hasWallpaper ? "Заменить обои" : "Установить свои обои"
                subtitle: "Выбрать изображение из Фото или Файлов"
                wrapSubtitle: true
                enabled: !body.picking
                tapAction: function () {
                    body.pickPicture("wallpaperImage", "Выбрать обои чата", "Не удалось установить обои: ")
                }
            }
        }
        Panel {
            visible: body.hasWallpaper
            SettingsValueSlider {
                editor: body.editor
                key: "wallpaperOpacity"
                title: "Прозрачность обоев"
                fallback: 1.0
                from: 0.15
                to: 1.0
            }
            KilmListRow {
                objectName: "removeWallpaperRow"
                iconName: "trash"
                title: "Удалить обои"
                danger: true
                tapAction: function () { body.editor.removeWallpaper() }
            }
        }
        SettingsSwatches {
            width: parent.width
            objectName: "wallpaperSwatches"
            editor: body.editor
            key: "wallpaper"
            colours: body.wallpaperColours
            bottomPadding: 20
        }

        SectionLabel { text: body.chat ? "Цвет исходящих сообщений" : "Акцентный цвет" }
        SettingsSwatches {
            width: parent.width
            editor: body.editor
            key: body.chat ? "outgoing" : "accent"
            colours: body.accentColours
            bottomPadding: 20
        }

        SectionLabel { visible: body.chat; text: "Цвет входящих сообщений" }
        SettingsSwatches {
            width: parent.width
            visible: body.chat
            editor: body.editor
            key: "incoming"
            colours: body.incomingColours
            bottomPadding: 20
        }

        Panel {
            SettingsFlagRow { editor: body.editor; key: "animations"; title: "Анимации интерфейса"; subtitle: "Плавные переходы и эффекты" }
        }
        Panel {
            visible: body.chat
            SettingsFlagRow { editor: body.editor; key: "timestamps"; title: "Время сообщений" }
            SettingsFlagRow { editor: body.editor; key: "linkPreviews"; title: "Предпросмотр ссылок" }
            SettingsFlagRow { editor: body.editor; key: "sendAnimation"; title: "Анимация отправки" }
        }

        KilmTextButton {
            objectName: "restoreDefaults"
            label: "Восстановить оформление по умолчанию"
            color: Kilm.theme.accent
            tapAction: function () { body.editor.restoreDefaults() }
        }
    }
}
