import QtQuick
import Kestalunid

SplashPage {
    width: 1280
    height: 720
}
