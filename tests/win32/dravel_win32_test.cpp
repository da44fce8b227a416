// dravel.dll on Windows: instances are counted while they live, and one that
// was killed is not counted afterwards.
#include <gtest/gtest.h>

#include <memory>

#include "dravel/dravel.h"
#include "tests/win32/win32_support.h"

namespace {

// Polls until the count is `expected`, for at most five seconds; the last count.
unsigned countSettlingAt(unsigned expected)
{
    unsigned count = 0;
    for (int i = 0; i < 100; ++i) {
        count = getInstanceCount();
        if (count == expected) break;
        Sleep(50);
    }
    return count;
}

} // namespace

TEST(Win32Dravel, CountsLivingInstancesAndNeverAKilledOne)
{
    ASSERT_EQ(getInstanceCount(), 1u) << "this test process alone";
    const std::string holder = binDir() + "\\instance_holder.exe";
    auto first = std::make_unique<Child>(holder, std::vector<std::string>{});
    auto second = std::make_unique<Child>(holder, std::vector<std::string>{});
    EXPECT_EQ(countSettlingAt(3), 3u);

    // Killed without any chance to clean up, as a crash ends it.
    first->kill();
    EXPECT_EQ(countSettlingAt(2), 2u);
    second.reset();
    EXPECT_EQ(countSettlingAt(1), 1u);
    EXPECT_EQ(getInstanceCount(), 1u) << "repeated calls count this process once";
}
