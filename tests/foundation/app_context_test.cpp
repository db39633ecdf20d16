// A program that forbids the application context (kelvora-dataserver) cannot make it by
// mistake: the call ends the process with a message rather than making parts that threads
// would share without a lock.
#include "foundation/app_context.h"
#include <gtest/gtest.h>

TEST(AppContextDeathTest, AForbiddenContextEndsTheProcessInsteadOfBeingMade) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ForbidAppContext();
            App().dataFolder = QStringLiteral("made");
        },
        "The application context was reached where it must not be");
}
