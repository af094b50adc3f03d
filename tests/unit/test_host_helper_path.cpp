// Where a program finds its helper programs: beside the install's bin folder as libexec/tavlin lies to
// it (also when the install was moved), in the configured folder, or beside the program (build tree).
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/host/HelperPath.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr char kHelper[] = "tavlin-recv-helper";

class HelperPath : public ::testing::Test {
  protected:
    // A file at root/rel, executable or not.
    std::string Put(const std::string& rel, bool executable = true) const {
        const fs::path path = fs::path(m_temp.Path()) / rel;
        fs::create_directories(path.parent_path());
        testenv::WriteFile(path.string(), "#!/bin/sh\n");
        ::chmod(path.c_str(), executable ? 0755 : 0644);
        return path.string();
    }
    std::string Dir(const std::string& rel) const {
        const fs::path path = fs::path(m_temp.Path()) / rel;
        fs::create_directories(path);
        return path.string();
    }

    testenv::TempDir m_temp;
    const host::HelperDirs m_usr{"/usr/bin", "/usr/libexec/tavlin"};
};

TEST_F(HelperPath, MovedInstallFindsTheHelperWhereLibexecLiesToBin) {
    const std::string helper = Put(std::string("root/usr/libexec/tavlin/") + kHelper);
    // Also one beside the program: the installed layout comes first.
    Put(std::string("root/usr/bin/") + kHelper);
    EXPECT_EQ(host::FindHelper(Dir("root/usr/bin"), kHelper, m_usr), helper);
}

TEST_F(HelperPath, ConfiguredFolderThenBesideTheProgram) {
    const host::HelperDirs configured{m_temp.File("prefix/bin"), m_temp.File("prefix/libexec/tavlin")};
    const std::string besideBuilt = Put(std::string("build/app/") + kHelper);
    EXPECT_EQ(host::FindHelper(Dir("build/app"), kHelper, configured), besideBuilt);

    const std::string installed = Put(std::string("prefix/libexec/tavlin/") + kHelper);
    EXPECT_EQ(host::FindHelper(Dir("build/app"), kHelper, configured), installed);
}

TEST_F(HelperPath, NothingFoundGivesEmpty) {
    struct Case {
        const char* what;
        std::string exeDir;
        std::string name;
    };
    Put(std::string("bin/notexec"), false);
    Put(std::string("secret/tool"));
    Dir("bin/dirhelper");
    const Case cases[] = {
        {"no helper anywhere", Dir("bin"), kHelper},
        {"a file that is not executable", Dir("bin"), "notexec"},
        {"a folder of that name", Dir("bin"), "dirhelper"},
        {"the folder itself", Dir("bin"), "."},
        {"a name that leaves the folder", Dir("bin"), "../secret/tool"},
        {"an empty name", Dir("bin"), ""},
        {"unknown program folder", "", kHelper},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::FindHelper(c.exeDir, c.name, m_usr), "") << c.what;
}

TEST_F(HelperPath, RunningProgramUsesItsOwnFolder) {
    // This test binary has no helper beside it and none is installed: nothing is found, nothing thrown.
    EXPECT_EQ(host::HelperPath("no-such-tavlin-helper"), "");
}

} // namespace
