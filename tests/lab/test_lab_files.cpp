// What the lab writes and runs as root: files only in a folder of its own and never through a link,
// and its system tools (ip, nft) by their full path with an environment of their own.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/AsNobody.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestFiles.h"
#include "tools/lab/Lab.h"
#include "tools/lab/Process.h"

namespace {

namespace fs = std::filesystem;

TEST(LabFiles, TheScratchFolderIsItsOwnersAlone) {
    lab::Lab lab;
    struct stat st {};
    ASSERT_EQ(stat(lab.Dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());

    // Another user cannot put a link where the lab is about to write.
    const std::string target = lab.Dir() + "/camsim-0.out";
    const auto planted = testenv::AsNobody([&target] {
        return std::string(symlink("/etc/passwd", target.c_str()) == 0 ? "planted" : std::strerror(errno));
    });
    if (!planted)
        GTEST_SKIP() << testenv::kNobodyUnavailable;
    EXPECT_EQ(*planted, std::strerror(EACCES));
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
}

// A link left under a name the lab writes (by whoever could) is refused, not written through: to an
// existing file, which keeps its text, and to a missing one, which is not created.
TEST(LabFiles, ALinkUnderANameTheLabWritesIsRefused) {
    struct Case {
        const char* name; // in Dir()
        std::function<void(lab::Lab&)> write;
    };
    const std::vector<Case> cases{
        {"firewall-0.nft", [](lab::Lab& l) { l.AddFirewall(""); }},
        {"camsim-0.out",
         [](lab::Lab& l) {
             l.StartCamsim("", {"--camera", "proto=dh,ip=10.9.0.5"});
         }},
        {"camsim-0.log",
         [](lab::Lab& l) {
             l.StartCamsim("", {"--camera", "proto=dh,ip=10.9.0.5"});
         }},
        {"camsim-0.ready.tmp",
         [](lab::Lab& l) {
             l.StartCamsim("", {"--camera", "proto=dh,ip=10.9.0.5"});
         }},
        {"spawned.out",
         [](lab::Lab& l) {
             l.Spawn("", {"echo", "written"}, l.Dir() + "/spawned.out");
         }},
    };
    for (const Case& c : cases) {
        for (const bool victimExists : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (victimExists ? ", to a file" : ", to no file"));
            testenv::TempDir elsewhere;
            const std::string victim = elsewhere.File("victim");
            if (victimExists)
                testenv::WriteFile(victim, "root's own\n");
            lab::Lab lab;
            ASSERT_EQ(symlink(victim.c_str(), (lab.Dir() + "/" + c.name).c_str()), 0);
            EXPECT_THROW(c.write(lab), std::runtime_error);
            if (victimExists)
                EXPECT_EQ(testenv::ReadFile(victim), "root's own\n");
            else
                EXPECT_FALSE(fs::exists(victim));
        }
    }
}

// A user's PATH and loader variables do not reach the tools the lab runs as root: a fake ip and nft
// first on PATH are never run, and the lab still builds its network.
TEST(LabFiles, SystemToolsRunByTheirFullPathWithAnEnvironmentOfTheirOwn) {
    testenv::TempDir fakes;
    const std::string ran = fakes.File("ran");
    for (const char* tool : {"ip", "nft"}) {
        testenv::WriteFile(fakes.File(tool), "#!/bin/sh\necho \"$0 $*\" >> " + ran + "\nexit 1\n");
        fs::permissions(fakes.File(tool), fs::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    const testenv::ScopedEnv fakePath("PATH", (fakes.Path() + ":" + (path ? path : "")).c_str());
    const testenv::ScopedEnv loader("LD_LIBRARY_PATH", fakes.Path().c_str());
    const testenv::ScopedEnv other("TAVLIN_LAB_PROBE", "inherited");

    for (const char* tool : {"ip", "nft"}) {
        const std::string found = lab::Process::FindSystemTool(tool);
        EXPECT_TRUE(found.starts_with("/usr/") || found.starts_with("/sbin/") || found.starts_with("/bin/"))
            << found;
    }
    EXPECT_EQ(lab::Process::FindSystemTool("../tmp/ip"), "");
    EXPECT_EQ(lab::Process::RunSystemTool({"sh", "-c",
                                           "test -z \"$LD_LIBRARY_PATH$TAVLIN_LAB_PROBE\" && "
                                           "test \"$PATH\" = /usr/sbin:/usr/bin:/sbin:/bin"}),
              0);
    {
        lab::Lab lab;
        lab.AddHost("cam");
        lab.Link("cam", "10.9.0.1/24", "10.9.0.2/24");
        lab.AddFirewall("", true);
    }
    EXPECT_FALSE(fs::exists(ran)) << testenv::ReadFile(ran);
}

} // namespace
