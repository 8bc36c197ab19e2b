import QtQuick
import Kestalunid

// The program icon, corners rounded with 0.22 × size.
RoundedImage {
    property real size: 88
    width: size
    height: size
    radius: 0.22 * size
    source: KilmSupport.asset("branding/kestalunid_icon.png")
    Accessible.role: Accessible.Graphic
    Accessible.name: "Kestalunid"
}
