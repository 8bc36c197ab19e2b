// Qt Quick tests of the media screens, run against the built module in the "data" folder
// with stand-in operations.

#include "support/quick_test_main.h"

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    return kestalunid::testing::runQuickTests(argc, argv, "media_qml", KESTALUNID_DATA_DIR, KESTALUNID_QML_TESTS);
}
