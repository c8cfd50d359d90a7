// Contract: GetTickCount counts milliseconds forward, and a test can pin it.
#include "platform/core/Kernel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(GetTickCount, CountsMillisecondsAndCanBePinned)
{
    const DWORD before = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const DWORD elapsed = GetTickCount() - before;
    EXPECT_GE(elapsed, 20u);

    SetTickCountOverride(TRUE, 12340);
    EXPECT_EQ(GetTickCount(), 12340u);
    SetTickCountOverride(FALSE);
    EXPECT_NE(GetTickCount(), 12340u);
}
