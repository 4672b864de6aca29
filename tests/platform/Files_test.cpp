// The folder rule for the program's own files, and writing files without losing the old one.
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/ProgramDir.h"
#include "platform/Tick.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <sys/stat.h>

using namespace platform;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Each case fixes every input of ResolveProgramFilesDir and the folder it must pick. The order the
// cases show is: a non-empty override first, then the executable's folder if it is writable, then
// an absolute XDG_CONFIG_HOME joined with the program name, and last home/.config joined with the
// program name. For example, with no override, a read-only executable folder and XDG "cfg", the
// result is "/home/u/.config/Mirvak", because a relative XDG value is skipped.
TEST(ProgramFilesDir, Rule)
{
    // The override and XDG fields are optional so that unset (nullopt) and set-but-empty ("") are
    // separate cases; an empty override must act as unset.
    struct Case {
        const char* name;
        std::optional<std::string> overrideDir;
        bool writable;
        std::optional<std::string> xdg;
        const char* expected;
    };
    const Case cases[] = {
        {"override wins", "/srv/cfg", false, "/x", "/srv/cfg"},
        {"override wins over a writable folder", "/srv/cfg", true, std::nullopt, "/srv/cfg"},
        {"empty override is unset", "", true, std::nullopt, "/opt/mirvak/bin"},
        {"writable executable folder", std::nullopt, true, "/x", "/opt/mirvak/bin"},
        {"absolute XDG_CONFIG_HOME", std::nullopt, false, "/home/u/cfg", "/home/u/cfg/Mirvak"},
        {"relative XDG_CONFIG_HOME is ignored", std::nullopt, false, "cfg", "/home/u/.config/Mirvak"},
        {"empty XDG_CONFIG_HOME", std::nullopt, false, "", "/home/u/.config/Mirvak"},
        {"no XDG_CONFIG_HOME", std::nullopt, false, std::nullopt, "/home/u/.config/Mirvak"},
    };
    for (const auto& c : cases) {
        // The executable folder, home and program name are the same in every case, so only the
        // four fields from the case decide the result.
        ProgramDirInputs in;
        in.executableDir = "/opt/mirvak/bin";
        in.executableDirWritable = c.writable;
        in.overrideDir = c.overrideDir;
        in.xdgConfigHome = c.xdg;
        in.home = "/home/u";
        in.programName = "Mirvak";
        EXPECT_EQ(ResolveProgramFilesDir(in), std::filesystem::path(c.expected)) << c.name;
    }
}

// The override variable is read on each call rather than once. The second ScopedEnv changes it,
// and the very next call must follow the change.
TEST(ProgramFilesDir, EnvironmentOverrideIsReadOnEveryCall)
{
    TempDir dir;
    {
        testsupport::ScopedEnv env(kProgramDirVariable, dir.path().string());
        EXPECT_EQ(ProgramFilesDir(), dir.path());
    }
    testsupport::ScopedEnv env(kProgramDirVariable, (dir / "other").string());
    EXPECT_EQ(ProgramFilesDir(), dir / "other");
    // ExecutableDir is checked only by its last component, which must be "bin".
    EXPECT_EQ(ExecutableDir().filename(), "bin");
}

TEST(AtomicWrite, ReplacesTheFile)
{
    TempDir dir;
    const auto target = dir / "params.hex";
    WriteFile(target, "old");
    WriteFileAtomically(target, std::string_view("new contents"));
    EXPECT_EQ(ReadFile(target), "new contents");
    // Exactly one entry in the folder means the target is there and no temporary file was left
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicWrite, FailingWriterKeepsOldFileAndLeavesNoTemporary)
{
    TempDir dir;
    const auto target = dir / "params.hex";
    WriteFile(target, "old");
    EXPECT_THROW(WriteFileAtomically(target,
                                     [](std::ostream& os) {
                                         // A large amount of output goes out before the writer
                                         // throws. The old contents must still be in place
                                         // afterwards, and the temporary must be gone.
                                         os << std::string(200000, 'x');
                                         throw std::runtime_error("half-way");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicWrite, ModeFollowsUmaskAndIsKeptOnReplace)
{
    TempDir dir;
    // Under umask 027 a new file ends up 0640, which is 0666 with 027 masked off. The old umask is
    // put back straight after the write so later tests are not affected.
    const mode_t old = ::umask(027);
    WriteFileAtomically(dir / "new.ini", std::string_view("a"));
    ::umask(old);
    struct stat st{};
    ASSERT_EQ(::stat((dir / "new.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Replacing an existing file keeps its own mode, 0604, instead of taking a fresh mode from the
    // umask.
    ASSERT_EQ(::chmod((dir / "new.ini").c_str(), 0604), 0);
    WriteFileAtomically(dir / "new.ini", std::string_view("b"));
    ASSERT_EQ(::stat((dir / "new.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
}

TEST(AtomicWrite, SymlinkSurvivesAndItsDestinationIsReplaced)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    WriteFile(dir / "real" / "file.ini", "old");
    // The link's target is relative to the link's folder. The write must go through the link to
    // real/file.ini and leave link.ini a symlink, not turn it into a regular file.
    std::filesystem::create_symlink("real/file.ini", dir / "link.ini");
    WriteFileAtomically(dir / "link.ini", std::string_view("new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(ReadFile(dir / "real" / "file.ini"), "new");
}

TEST(AtomicWrite, MissingFolderGivesTheCreateText)
{
    TempDir dir;
    // The folder "missing" does not exist, so creating the file fails with ENOENT. The text is the
    // Russian create wording with the path in quotes, followed by the system's reason.
    const auto target = dir / "missing" / "params.hex";
    try {
        WriteFileAtomically(target, std::string_view("x"));
        FAIL() << "no exception";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Не удалось создать файл \"" + target.string() + "\". " + SysErrorMessage(ENOENT));
    }
}

// The program's files fail in Russian; the ZIP component keeps its English wording.
TEST(AtomicWrite, TheWordingChoosesTheText)
{
    TempDir dir;
    const auto target = dir / "missing" / "params.hex";
    const std::string reason = SysErrorMessage(ENOENT);
    const std::string russian = "Не удалось создать файл \"" + target.string() + "\". " + reason;
    const std::string english = "Cannot create file \"" + target.string() + "\". " + reason;
    // The four cases cover both overloads (bytes and writer), each with the default wording and
    // with the ZIP component wording.
    const struct {
        const char* name;
        std::function<void()> write;
        std::string text;
    } cases[] = {
        {"bytes", [&] { WriteFileAtomically(target, std::string_view("x")); }, russian},
        {"writer", [&] { WriteFileAtomically(target, [](std::ostream& os) { os << "x"; }); }, russian},
        {"bytes, ZIP component",
         [&] { WriteFileAtomically(target, std::string_view("x"), FileErrorWording::ZipComponent); }, english},
        {"writer, ZIP component",
         [&] { WriteFileAtomically(target, [](std::ostream& os) { os << "x"; }, FileErrorWording::ZipComponent); },
         english},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.write();
            // ADD_FAILURE is used rather than FAIL so the loop goes on to the remaining cases.
            ADD_FAILURE() << "no exception";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
    // The four text builders are also checked directly. The File...Text pair gives the Russian
    // wording and the Cannot...Text pair the English one, and each appends the same reason.
    EXPECT_EQ(FileCreateErrorText(target, ENOENT), russian);
    EXPECT_EQ(CannotCreateFileText(target, ENOENT), english);
    EXPECT_EQ(FileOpenErrorText(target, ENOENT), "Не удалось открыть файл \"" + target.string() + "\". " + reason);
    EXPECT_EQ(CannotOpenFileText(target, ENOENT), "Cannot open file \"" + target.string() + "\". " + reason);
}

TEST(OpenInputFile, MissingFileGivesTheOpenText)
{
    TempDir dir;
    std::ifstream in;
    try {
        // A missing file must throw EFOpenError with the Russian open wording, not leave the
        // stream quietly unopened.
        OpenInputFile(dir / "none.hex", in);
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Не удалось открыть файл \"" + (dir / "none.hex").string() + "\". " + SysErrorMessage(ENOENT));
    }
}

TEST(TickCount, AdvancesBySleepAndNeverGoesBack)
{
    // After Sleep(50) the count must have grown by at least 50. After that, 1000 reads in a row
    // must never decrease.
    const uint64_t t0 = GetTickCount();
    Sleep(50);
    const uint64_t t1 = GetTickCount();
    EXPECT_GE(t1 - t0, 50u);
    uint64_t last = t1;
    for (int i = 0; i < 1000; ++i) {
        const uint64_t now = GetTickCount();
        ASSERT_GE(now, last);
        last = now;
    }
}
