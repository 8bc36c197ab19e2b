// Qt Quick tests of the open chat's components (message bubble, menus, dialogs, forward sheet,
// header, composer, wallpaper), run against the built module in the "data" folder.

#include "support/quick_test_main.h"

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    return kestalunid::testing::runQuickTests(argc, argv, "conversation_components_qml", KESTALUNID_DATA_DIR,
                                              KESTALUNID_QML_TESTS);
}
