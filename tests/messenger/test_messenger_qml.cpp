// Qt Quick tests of the home screen's one-time dialogs (administrator greeting, update
// dialog) with a stand-in update check, run against the built module in the "data" folder.

#include "support/quick_test_main.h"

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    return kestalunid::testing::runQuickTests(argc, argv, "messenger_qml", KESTALUNID_DATA_DIR, KESTALUNID_QML_TESTS);
}
