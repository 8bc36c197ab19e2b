// Qt Quick tests of the search and member sheets driven from the keyboard alone, run against
// the built module in the "data" folder with a scripted stand-in for the client's operations.

#include "support/quick_test_main.h"

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    return kestalunid::testing::runQuickTests(argc, argv, "sheet_keyboard_qml", KESTALUNID_DATA_DIR, KESTALUNID_QML_TESTS);
}
