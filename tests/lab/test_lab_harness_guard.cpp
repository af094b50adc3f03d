// The refusal to run in the machine's own network namespace, decided from made-up facts.
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tools/lab/Lab.h"
#include "tools/lab/NamespaceGuard.h"

using lab::NamespaceFacts;
using lab::NamespaceGuard;

namespace {

using Names = std::vector<std::string>;

// machine is process 1's namespace, with nullopt when it cannot be read; interfaces is nullopt
// when the interfaces cannot be listed.
NamespaceFacts Facts(std::string self, std::optional<std::string> machine, std::optional<Names> interfaces) {
    return NamespaceFacts{std::move(self), std::move(machine), std::move(interfaces)};
}

std::string ThreadNamespace() {
    char text[128] = {};
    const ssize_t n = readlink("/proc/thread-self/ns/net", text, sizeof text - 1);
    return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

// The named namespaces of this process's labs. Other test processes build and remove theirs in the
// same folder meanwhile, so only ours are compared.
std::set<std::string> NamedNamespaces() {
    // For pid 42 the prefix is "tavlin-42-"; the trailing dash keeps a name from process 4242 from
    // matching.
    const std::string ours = "tavlin-" + std::to_string(getpid()) + "-";
    std::set<std::string> names;
    // A missing folder gives an empty set.
    if (DIR* dir = opendir("/run/netns")) {
        while (const dirent* e = readdir(dir))
            if (std::string(e->d_name).starts_with(ours))
                names.insert(e->d_name);
        closedir(dir);
    }
    return names;
}

} // namespace

TEST(LabGuard, RefusesTheMachinesNamespace) {
    // These two identifiers only need to differ from each other.
    const std::string own = "net:[4026531833]";
    const std::string fresh = "net:[4026532174]";
    struct Case {
        const char* what;
        NamespaceFacts facts;
        bool refused;
        const char* reason; // part of the refusal
    };
    // Refused when self equals process 1's namespace or self is unreadable. When process 1 is
    // unreadable, accepted only if every interface is lo or starts with tvl and goes on past it;
    // an unknown list is refused.
    const std::vector<Case> cases{
        {"same as process 1, even with loopback only", Facts(own, own, Names{"lo"}), true, "machine's own"},
        {"differs from process 1, whatever it holds", Facts(fresh, own, Names{"lo", "eth0"}), false, ""},
        {"process 1 unreadable, loopback only", Facts(fresh, std::nullopt, Names{"lo"}), false, ""},
        {"process 1 unreadable, lab links only",
         Facts(fresh, std::nullopt, Names{"lo", "tvl0", "tvl-eth1", "tvl-br0"}), false, ""},
        {"process 1 unreadable, a foreign interface",
         Facts(fresh, std::nullopt, Names{"lo", "tvl0", "eth0", "ifb0"}), true, "eth0, ifb0"},
        {"the bare prefix is no lab link", Facts(fresh, std::nullopt, Names{"lo", "tvl"}), true, "(tvl)"},
        {"the prefix must lead", Facts(fresh, std::nullopt, Names{"lo", "xtvl0"}), true, "xtvl0"},
        {"process 1 unreadable, interfaces unknown", Facts(fresh, std::nullopt, std::nullopt), true,
         "cannot be listed"},
        {"own namespace unreadable", Facts("", std::nullopt, Names{"lo"}), true, "cannot read"},
    };
    for (const Case& c : cases) {
        const std::string refusal = NamespaceGuard::Refusal(c.facts);
        EXPECT_EQ(!refusal.empty(), c.refused) << c.what << ": " << refusal;
        // Accepted cases use an empty reason, which find always matches, so only the refusal's
        // emptiness is checked for them.
        EXPECT_NE(refusal.find(c.reason), std::string::npos) << c.what << ": " << refusal;
    }
}

TEST(LabGuard, ProbeSeesThisPrivateNamespace) {
    // These tests run only inside a private namespace (scripts/test): the real facts must say so.
    const NamespaceFacts facts = NamespaceGuard::Probe();
    // Probe reads the facts of the calling thread's namespace.
    EXPECT_EQ(facts.self, ThreadNamespace());
    ASSERT_TRUE(facts.interfaces.has_value());
    EXPECT_NE(std::find(facts.interfaces->begin(), facts.interfaces->end(), "lo"), facts.interfaces->end());
    EXPECT_EQ(NamespaceGuard::Refusal(facts), "");
}

TEST(LabGuard, RefusingLabTouchesNothing) {
    const std::string before = ThreadNamespace();
    const std::set<std::string> named = NamedNamespaces();
    const std::string own = "net:[1]";
    // Given facts that refuse, the Lab constructor throws before it creates or enters any
    // namespace.
    EXPECT_THROW(lab::Lab([&] { return Facts(own, own, Names{"lo"}); }), std::runtime_error);
    EXPECT_THROW(lab::Lab([] {
                     return Facts("net:[2]", std::nullopt, Names{"lo", "eth0"});
                 }),
                 std::runtime_error);
    EXPECT_EQ(ThreadNamespace(), before);
    // Comparing this process's named namespaces shows that no namespace was left behind.
    EXPECT_EQ(NamedNamespaces(), named);
}
