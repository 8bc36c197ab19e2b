// Sample messages of the conversation scenes, with every role the timeline model gives.
.pragma library

function message(fields) {
    const base = {
        messageId: "m", clientId: "", type: "text", kind: "text", text: "", displayText: "", richText: "",
        senderId: "u2", senderName: "Борис Петров", senderIsBot: false, own: false, showSender: true,
        timeLabel: "10:42", edited: false, pinned: false, forwarded: false, isReply: false,
        delivery: "sent", readByAny: false, reactions: [], botButtons: [], hasAttachment: false,
        attachmentName: "", attachmentSize: 0, attachmentSizeLabel: "", mimeType: "", durationMs: 0,
        durationLabel: "", imageWidth: 0, imageHeight: 0, sealed: false, attachmentUrl: "", dayLabel: "", dayStart: false
    }
    for (const key in fields)
        base[key] = fields[key]
    if (base.own) {
        base.showSender = false
        base.senderId = "u1"
        base.senderName = "Анна"
    }
    if (base.displayText === "")
        base.displayText = base.text
    if (base.richText === "")
        base.richText = base.displayText.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\n/g, "<br>")
    return base
}

// Text messages: own and other, marks, reactions, every delivery state.
function texts() {
    return [
        message({ messageId: "t1", text: "Привет! Посмотрел макеты, в целом всё отлично 👍", timeLabel: "09:05",
                  reactions: [{ emoji: "❤️", count: 2, mine: true }, { emoji: "🔥", count: 1, mine: false }] }),
        message({ messageId: "t2", own: true, text: "Спасибо! Ссылка на прототип:", delivery: "sent", readByAny: true,
                  richText: "Спасибо! Ссылка на прототип: <a href=\"https://example.org/proto\">https://example.org/proto</a>",
                  displayText: "Спасибо! Ссылка на прототип: https://example.org/proto", timeLabel: "09:07", isReply: true }),
        message({ messageId: "t3", own: true, text: "Переслал тебе заметки со встречи", forwarded: true, delivery: "sent", timeLabel: "09:08" }),
        message({ messageId: "t4", own: true, text: "Отправляется…", delivery: "sending", timeLabel: "09:10" }),
        message({ messageId: "t5", own: true, text: "Это сообщение не ушло — сервер недоступен", delivery: "failed", timeLabel: "09:11" }),
        message({ messageId: "t6", text: "Исправил опечатку в тексте, теперь заголовок читается нормально и не переносится на вторую строку на узких экранах", edited: true, timeLabel: "09:12", forwarded: true }),
        message({ messageId: "t7", own: true, text: "Ок", edited: true, timeLabel: "09:13", readByAny: true,
                  reactions: [{ emoji: "👍", count: 1, mine: false }] })
    ]
}

// Media and bot messages.
function media() {
    return [
        message({ messageId: "b1", senderName: "Новости", senderIsBot: true, text: "Главное за день готово. Что показать?", timeLabel: "10:00",
                  botButtons: [[{ text: "Читать", callbackData: "read", url: "" }, { text: "Позже", callbackData: "later", url: "" }],
                               [{ text: "Открыть сайт", callbackData: "", url: "https://example.org" }]] }),
        message({ messageId: "f1", kind: "file", type: "file", displayText: "Смета_проекта_финальная_версия_2.xlsx", hasAttachment: true,
                  attachmentSizeLabel: "48.2 КБ", timeLabel: "10:05" }),
        message({ messageId: "f2", own: true, kind: "video", type: "video", displayText: "demo.mp4", hasAttachment: true,
                  attachmentSizeLabel: "3.4 МБ", timeLabel: "10:06", readByAny: true }),
        message({ messageId: "v1", kind: "voice", type: "voice", displayText: "🎤 Голосовое сообщение", hasAttachment: true,
                  durationLabel: "00:37", timeLabel: "10:07" }),
        message({ messageId: "n1", own: true, kind: "videoNote", type: "video", displayText: "note.mp4", hasAttachment: true,
                  durationLabel: "00:12", timeLabel: "10:08" }),
        message({ messageId: "i1", kind: "image", type: "image", displayText: "📷 Изображение", hasAttachment: true,
                  attachmentUrl: "https://media.example.org/photo.jpg", imageWidth: 1600, imageHeight: 1200, timeLabel: "10:09" }),
        message({ messageId: "i2", own: true, kind: "image", type: "image", displayText: "📷 Изображение", hasAttachment: true,
                  attachmentUrl: "", timeLabel: "10:10" }),
        message({ messageId: "u1", kind: "unavailable", type: "image", displayText: "📷 Изображение", timeLabel: "10:11" })
    ]
}
