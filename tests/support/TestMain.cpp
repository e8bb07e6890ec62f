// The main of every test program: GoogleTest and GoogleMock's, in a home folder of the
// program's own. The home is entered before the program's static objects are made, as some of
// them already read the user's files (Qt's logging rules).
#include <gmock/gmock.h>

#include "tests/support/TestHome.h"

[[gnu::constructor(101)]] static void enterHome() { testsupport::enterTestHome(); }

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
