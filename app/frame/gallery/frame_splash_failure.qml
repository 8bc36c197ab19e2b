import QtQuick
import Kestalunid

// The start stopped at the protected store: the reason and "Повторить" in the indicator's place.
SplashPage {
    width: 1280
    height: 720
    failure: "Защищённое хранилище недоступно (открытие)."
}
