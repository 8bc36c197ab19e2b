// Qt Quick tests of the call screen's layout and of the two call banners, run against the
// built module in the "data" folder.

#include "support/quick_test_main.h"

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    return kestalunid::testing::runQuickTests(argc, argv, "call_screens_qml", KESTALUNID_DATA_DIR, KESTALUNID_QML_TESTS);
}
