#include "foundation/app_context.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<bool> forbidden{false};
}

void ForbidAppContext() { forbidden = true; }

AppContext& App() {
    if (forbidden.load(std::memory_order_relaxed)) {
        std::fputs("The application context was reached where it must not be\n", stderr);
        std::abort();
    }
    static AppContext context;
    return context;
}
