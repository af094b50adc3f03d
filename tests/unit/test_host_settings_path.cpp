// Where sys.ini is read and written: beside the executable when that folder is writable, else the
// user's own under the XDG configuration folder, read from beside the executable until it exists.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/host/SettingsPath.h"
#include "tests/support/ReadOnlyMount.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

using testenv::ScopedEnv;

class SettingsPath : public ::testing::Test {
  protected:
    testenv::TempDir m_temp;
    fs::path m_dir = m_temp.Path();
};

TEST_F(SettingsPath, ExecutableDirectoryIsThisTestsFolder) {
    const std::string dir = host::ExecutableDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(
        fs::equivalent(fs::path(dir) / fs::read_symlink("/proc/self/exe").filename(), "/proc/self/exe"));
    EXPECT_NE(dir.back(), '/');
}

TEST_F(SettingsPath, WritableExecutableFolder) {
    const ScopedEnv xdg("XDG_CONFIG_HOME", "/somewhere/else");
    const host::SettingsFiles files = host::ResolveSettingsFiles(m_dir.string(), "sys.ini");
    EXPECT_EQ(files.read, (m_dir / "sys.ini").string());
    EXPECT_EQ(files.write, (m_dir / "sys.ini").string());
}

// An install the user made into a folder of their own (--prefix ~/.local) keeps its settings per user
// like any installed program, though the user may write its bin folder.
TEST_F(SettingsPath, WritableProgramsFolderIsAnInstall) {
    const fs::path bin = m_dir / "bin";
    fs::create_directory(bin);
    const ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg/config");
    const host::SettingsFiles files = host::ResolveSettingsFiles(bin.string(), "sys.ini");
    EXPECT_EQ(files.read, (bin / "sys.ini").string()); // none per user yet: an installed default
    EXPECT_EQ(files.write, "/xdg/config/tavlin/sys.ini");
}

TEST_F(SettingsPath, UnusableExecutableFolderFallsBackToXdg) {
    const ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg/config");
    std::ofstream(m_dir / "file") << "not a folder";
    for (const std::string& exeDir :
         {(m_dir / "missing").string(), std::string(), (m_dir / "file").string()}) {
        const host::SettingsFiles files = host::ResolveSettingsFiles(exeDir, "sys.ini");
        EXPECT_EQ(files.read, "/xdg/config/tavlin/sys.ini") << exeDir;
        EXPECT_EQ(files.write, "/xdg/config/tavlin/sys.ini") << exeDir;
    }
}

// A program installed in a folder the user may not write: its own sys.ini is read until the user has
// one; the user's choice is always written to (and from then on read from) the per-user file.
TEST_F(SettingsPath, ReadOnlyExecutableFolder) {
    const fs::path installed = m_dir / "installed";
    fs::create_directory(installed);
    testenv::WriteFile((installed / "sys.ini").string(), "[SYSTEM]\nLANGUAGE=3\n");
    const testenv::ReadOnlyMount readOnly(installed.string());
    if (readOnly.Path().empty())
        GTEST_SKIP() << "no read-only folder: " << readOnly.Why();
    ASSERT_NE(::access(readOnly.Path().c_str(), W_OK), 0);
    const fs::path xdgHome = m_dir / "xdg";
    const ScopedEnv xdg("XDG_CONFIG_HOME", xdgHome.c_str());
    const std::string perUser = (xdgHome / "tavlin" / "sys.ini").string();
    const std::string besideExe = readOnly.Path() + "/sys.ini";

    enum class PerUser { None, Link, File };
    const struct {
        const char* name;
        PerUser perUser;
        std::string read;
    } cases[] = {
        {"no per-user file yet", PerUser::None, besideExe},
        // Read from there and so refused (the default), never from beside the program instead.
        {"a link in the per-user file's place", PerUser::Link, perUser},
        {"the user has chosen", PerUser::File, perUser},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(xdgHome / "tavlin");
        fs::remove(perUser);
        if (c.perUser == PerUser::Link)
            fs::create_symlink(m_dir / "elsewhere.ini", perUser);
        if (c.perUser == PerUser::File)
            testenv::WriteFile(perUser, "[SYSTEM]\nLANGUAGE=4\n");
        const host::SettingsFiles files = host::ResolveSettingsFiles(readOnly.Path(), "sys.ini");
        EXPECT_EQ(files.read, c.read);
        EXPECT_EQ(files.write, perUser);
    }
}

TEST_F(SettingsPath, XdgDefaultIsHomeConfig) {
    const ScopedEnv home("HOME", "/home/someone");
    {
        const ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(host::ResolveSettingsFiles("", "sys.ini").write, "/home/someone/.config/tavlin/sys.ini");
    }
    {
        const ScopedEnv xdg("XDG_CONFIG_HOME", "relative/dir"); // invalid by the XDG rules: ignored
        EXPECT_EQ(host::ResolveSettingsFiles("", "sys.ini").write, "/home/someone/.config/tavlin/sys.ini");
    }
}

} // namespace
