#include <gtest/gtest.h>

#include "platform/paths.h"

namespace {

TEST(ToHostPath, MapsBackslashesAndTheRootDrive)
{
    const struct {
        const char *launcher;
        const char *host;
    } cases[] = {
        {"Z:\\opt\\orlanix\\", "/opt/orlanix/"},
        {"z:\\opt", "/opt"},
        {"Z:", "/"},
        {"Z:\\", "/"},
        {"/opt/orlanix\\updates\\", "/opt/orlanix/updates/"},
        {"/opt/orlanix/", "/opt/orlanix/"},
        {".\\Orlanix.cgl", "./Orlanix.cgl"},
        {"Orlanix.exe", "Orlanix.exe"},
        {"", ""},
        // Only Z: stands for the root; other names that start alike stay.
        {"Z:name", "Z:name"},
        {"Zone\\a", "Zone/a"},
        {"/tmp/Z:\\x", "/tmp/Z:/x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toHostPath(c.launcher), c.host) << c.launcher;
}

TEST(HostParentDirectory, IgnoresTrailingSlashes)
{
    EXPECT_EQ(hostParentDirectory("/a/b/c"), "/a/b");
    EXPECT_EQ(hostParentDirectory("/a/b/"), "/a");
    EXPECT_EQ(hostParentDirectory("/a"), "/");
    EXPECT_EQ(hostParentDirectory("name"), ".");
}

} // namespace
