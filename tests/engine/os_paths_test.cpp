// The engine's path rules, as a port to another system's paths must keep
// them: the spellings the host writes, and how a relative path and a name in
// the wrong letter case are found.
#include "os_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace dbe::os;

TEST(Paths, SpellingsOfTheHost) {
    const struct {
        const char *given, *normalized, *folder, *name;
        bool absolute, bare;
    } cases[] = {
        {"\\srv\\daten\\artikel.tbl", "/srv/daten/artikel.tbl", "/srv/daten", "artikel.tbl", true,
         false},
        {"/srv/daten/", "/srv/daten", "/srv", "daten", true, false},
        {"\\srv\\\\", "/srv", "/", "srv", true, false},
        {"/", "/", "/", "", true, false},
        {"artikel.tbl", "artikel.tbl", ".", "artikel.tbl", false, true},
        {"daten\\artikel.tbl", "daten/artikel.tbl", "daten", "artikel.tbl", false, false},
        {"", "", ".", "", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        const std::string p = NormalizePath(c.given);
        EXPECT_EQ(p, c.normalized);
        EXPECT_EQ(Folder(p), c.folder);
        EXPECT_EQ(FileName(p), c.name);
        EXPECT_EQ(IsAbsolutePath(p), c.absolute);
        EXPECT_EQ(IsBareName(p), c.bare);
    }
    EXPECT_EQ(JoinPath("/srv/daten", "artikel.tbl"), "/srv/daten/artikel.tbl");
}

class PathsOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dbe_paths_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directory(dir_ + "/Daten");
        std::ofstream(dir_ + "/Daten/ArtikelMain.TBL") << "x";
        before_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(before_);
        fs::remove_all(dir_);
    }
    std::string dir_;
    fs::path before_;
};

// A relative path is taken from the working directory at the moment it is
// made absolute; the result no longer depends on it.
TEST_F(PathsOnDisk, RelativePathsStartAtTheWorkingDirectory) {
    const struct {
        const char *given, *absolute; // absolute below the test's folder
    } cases[] = {
        {"Daten", "/Daten"},
        {"./Daten/./ArtikelMain.TBL", "/Daten/ArtikelMain.TBL"},
        {"Daten//ArtikelMain.TBL", "/Daten/ArtikelMain.TBL"},
        {".", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(AbsolutePath(c.given), dir_ + c.absolute);
    }
    EXPECT_EQ(AbsolutePath("/srv/./daten"), "/srv/daten");
    EXPECT_TRUE(IsDirectory("Daten"));
    EXPECT_FALSE(IsDirectory("Daten/ArtikelMain.TBL"));
    EXPECT_TRUE(Exists("Daten/ArtikelMain.TBL"));
    EXPECT_FALSE(Exists("Daten/fehlt.tbl"));
}

TEST_F(PathsOnDisk, ANameInAnotherLetterCaseFindsTheFile) {
    const std::string folder = dir_ + "/Daten";
    const struct {
        std::string given, found;
    } cases[] = {
        {folder + "/ArtikelMain.TBL", folder + "/ArtikelMain.TBL"},
        {folder + "/artikelmain.tbl", folder + "/ArtikelMain.TBL"},
        {folder + "/fehlt.tbl", folder + "/fehlt.tbl"},
        {dir_ + "/daten/ArtikelMain.TBL", dir_ + "/daten/ArtikelMain.TBL"}, // the last segment only
        {"Daten/ARTIKELMAIN.tbl", "Daten/ArtikelMain.TBL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(ResolveCase(c.given), c.found);
    }
}

} // namespace
