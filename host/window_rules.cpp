/*
 * Holds pure functions that take plain values and return plain values, without touching a window
 * or the registry. One group covers the title-bar choice and the scaling of a rectangle. The other
 * turns a raw command line into arguments: it is split into UTF-16 words, the program is dropped,
 * and each remaining word is converted to UTF-8 and then to a QString.
 */
#include "window_rules.h"

namespace kestalunid::host {

std::optional<bool> immersiveDarkTitleBar(std::optional<unsigned long> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

QRect scaledWindowRect(const QRect &logical, unsigned dpi)
{
    // At 144 dpi the scale is 1.5, so a 1280 by 720 window becomes 1920 by 1080.
    const double scale = static_cast<double>(dpi) / 96.0;
    return QRect(static_cast<int>(logical.x() * scale), static_cast<int>(logical.y() * scale),
                 static_cast<int>(logical.width() * scale), static_cast<int>(logical.height() * scale));
}

std::string utf16ToUtf8(std::u16string_view text, std::size_t limit)
{
    // The cut counts code units, so it can fall inside a surrogate pair; the lone half left at the
    // end then makes the whole result empty.
    text = text.substr(0, std::min(limit, text.size()));
    std::string out;
    // Three bytes per unit is the upper bound: a pair takes four bytes for two units.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return {};
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return {};
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

std::vector<std::u16string> splitCommandLine(std::u16string_view line)
{
    std::vector<std::u16string> args;
    std::size_t i = 0;
    // The program: up to the next blank, or inside quotes up to the closing quote; no escapes.
    std::u16string program;
    if (i < line.size() && line[i] == u'"') {
        for (++i; i < line.size() && line[i] != u'"'; ++i)
            program += line[i];
        if (i < line.size())
            ++i;
    } else {
        for (; i < line.size() && !isBlank(line[i]); ++i)
            program += line[i];
    }
    // Added even when empty, so index 0 is always the program and arguments start at 1.
    args.push_back(program);

    while (true) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i >= line.size())
            break;
        std::u16string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || !isBlank(line[i]))) {
            if (line[i] == u'\\') {
                std::size_t slashes = 0;
                while (i < line.size() && line[i] == u'\\') {
                    ++slashes;
                    ++i;
                }
                // Backslashes are special only before a quote, where each two give one. Two and a
                // quote give one backslash, and the quote, left unread, opens or closes quoting on
                // the next pass. Three and a quote give one backslash and a literal quote.
                if (i < line.size() && line[i] == u'"') {
                    arg.append(slashes / 2, u'\\');
                    if (slashes % 2 == 1) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, u'\\');
                }
            } else if (line[i] == u'"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    arg += u'"'; // "" inside quotes is one literal quote
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        // Reached for a bare pair of quotes as well, which therefore counts as an empty argument.
        args.push_back(arg);
    }
    return args;
}

QStringList commandLineArguments(std::u16string_view commandLine)
{
    QStringList result;
    const std::vector<std::u16string> args = splitCommandLine(commandLine);
    // A word with an unpaired surrogate converts to an empty string but is still added, so the
    // others keep their positions.
    for (std::size_t i = 1; i < args.size(); ++i)
        result << QString::fromStdString(utf16ToUtf8(args[i]));
    return result;
}

} // namespace kestalunid::host
