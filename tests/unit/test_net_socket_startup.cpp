// The start-up check of IPv4 sockets against the host itself.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "platform/net/SocketStartup.h"

namespace {

TEST(SocketStartup, FailsWhereNoSocketCanBeOpenedAndHooksAnswerForTheHost) {
    EXPECT_TRUE(net::StartSockets());

    // No descriptor may be opened, as on a host that offers no IPv4 sockets to this program.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit none = old;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const bool withoutDescriptors = net::StartSockets();
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_FALSE(withoutDescriptors);

    const net::SocketStartupHook previous = net::SetSocketStartupHook([] { return false; });
    EXPECT_FALSE(net::StartSockets());
    net::SetSocketStartupHook(previous);
    EXPECT_TRUE(net::StartSockets());
}

} // namespace
