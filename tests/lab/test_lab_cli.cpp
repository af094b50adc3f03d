// tavlin-lab as a program: it refuses the machine's own network namespace, and however the command
// ends, it leaves no namespace, scratch folder or process behind.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>

#include <gtest/gtest.h>

#include "tools/lab/Lab.h"

#ifndef TAVLIN_LAB_CLI_PATH
#define TAVLIN_LAB_CLI_PATH "tavlin-lab"
#endif

namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 30s;
constexpr int kExitRefused = 3;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string FirstLine(const std::string& path) {
    const auto lines = lab::Lab::ReadLines(path);
    return lines.empty() ? std::string() : lines.front();
}

std::vector<std::string> NamespacesOf(int pid) {
    const std::string prefix = "tavlin-" + std::to_string(pid) + "-";
    std::vector<std::string> names;
    if (DIR* dir = opendir("/run/netns")) {
        while (const dirent* e = readdir(dir))
            if (std::string(e->d_name).starts_with(prefix))
                names.emplace_back(e->d_name);
        closedir(dir);
    }
    return names;
}

bool Alive(int pid) {
    return kill(pid, 0) == 0 || errno != ESRCH;
}

class LabCliTest : public ::testing::Test {
  protected:
    std::string File(const std::string& name) const { return m_lab.Dir() + "/" + name; }
    int Spawn(const std::vector<std::string>& argv, const std::string& output) {
        return m_lab.Spawn("", argv, output);
    }

    lab::Lab m_lab;
};

// In a PID namespace of its own tavlin-lab is process 1, which shares its network namespace: exactly
// what it sees when started in the machine's own namespace.
TEST_F(LabCliTest, RefusesTheMachinesOwnNamespace) {
    const std::string marker = File("ran");
    struct Case {
        std::vector<std::string> args;
        bool ownPidNamespace;
        int status;
        const char* output;
    };
    const std::vector<Case> cases{
        {{"check"}, true, kExitRefused, "refusing to run: this is the machine's own network namespace"},
        {{"run", "--", "touch", marker}, true, kExitRefused, "refusing to run"},
        {{"check"}, false, 0, "this is a private network namespace"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<std::string> argv;
        if (c.ownPidNamespace)
            argv = {"unshare", "--pid", "--fork", "--mount-proc"};
        argv.emplace_back(TAVLIN_LAB_CLI_PATH);
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const std::string out = File("refuse-" + std::to_string(n++) + ".out");
        EXPECT_EQ(m_lab.WaitExit(Spawn(argv, out), kWait), std::optional<int>(c.status)) << c.args.front();
        EXPECT_NE(ReadAll(out).find(c.output), std::string::npos) << ReadAll(out);
    }
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the command ran after the refusal";
}

// The command records the lab's scratch folder and namespaces and leaves a process behind; then it
// ends by itself with a status, or tavlin-lab is told to stop while it runs.
TEST_F(LabCliTest, TearsDownOnEveryExit) {
    struct Case {
        const char* name;
        const char* ending; // the command's last words
        int stopSignal;     // sent to tavlin-lab once the command runs; 0 for none
        int status;
    };
    const std::vector<Case> cases{
        {"success", "exit 0", 0, 0},
        {"failure", "exit 7", 0, 7},
        {"sigterm", "exec sleep 600", SIGTERM, 128 + SIGTERM},
        {"sigint", "exec sleep 600", SIGINT, 128 + SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dirFile = File(std::string(c.name) + ".dir");
        const std::string nsFile = File(std::string(c.name) + ".ns");
        const std::string leftFile = File(std::string(c.name) + ".left");
        std::string script = "printf '%s\\n' \"$TAVLIN_LAB_DIR\" >";
        script.append(dirFile).append("; ls /run/netns >").append(nsFile);
        script.append("; sleep 600 & echo $! >").append(leftFile).append("; ").append(c.ending);
        const int pid = Spawn({TAVLIN_LAB_CLI_PATH, "run", "--camera", "proto=dh,ip=192.168.1.101",
                               "--camera", "proto=moi,ip=192.168.1.102", "--", "sh", "-c", script},
                              File(std::string(c.name) + ".out"));
        ASSERT_TRUE(lab::Lab::WaitForFile(leftFile, kWait)) << ReadAll(File(std::string(c.name) + ".out"));
        ASSERT_TRUE(lab::Lab::WaitForLine(leftFile, "", kWait).has_value());
        const std::string labDir = FirstLine(dirFile);
        const int leftover = std::stoi(FirstLine(leftFile));
        EXPECT_EQ(NamespacesOf(pid).size(), 2u) << "the pc and the cameras' host while the command runs";
        EXPECT_TRUE(std::filesystem::is_directory(labDir)) << labDir;
        if (c.stopSignal != 0)
            kill(pid, c.stopSignal);

        EXPECT_EQ(m_lab.WaitExit(pid, kWait), std::optional<int>(c.status));
        EXPECT_TRUE(NamespacesOf(pid).empty());
        EXPECT_FALSE(labDir.empty() || std::filesystem::exists(labDir)) << labDir;
        EXPECT_FALSE(Alive(leftover)) << "the command's background process " << leftover;
    }
}

} // namespace
