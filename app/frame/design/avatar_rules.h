#pragma once

// What an avatar without a picture shows: the initials of a name and a colour that the same
// name gets on every screen.

#include <QColor>
#include <QString>
#include <array>

namespace kestalunid::design {

inline constexpr std::array<QRgb, 6> avatarPalette{0xFFA78BFA, 0xFF14B8A6, 0xFF818CF8,
                                                   0xFFFB7185, 0xFFF59E0B, 0xFF34D399};

// First user-perceived character of the first two words, upper-cased; "?" when there is none.
QString avatarInitials(const QString &name);
// Palette entry at (sum of the name's code points) mod 6.
QColor _avatarColor(const QString &name);

} // namespace kestalunid::design
