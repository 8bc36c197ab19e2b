// Qt Quick tests of the sign-in screen and the media source sheet with a scripted stand-in
// for the client's operations, run against the built module in the "data" folder.

#include "support/quick_test_main.h"

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    return kestalunid::testing::runQuickTests(argc, argv, "onboarding_qml", KESTALUNID_DATA_DIR, KESTALUNID_QML_TESTS);
}
