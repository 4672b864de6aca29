/*
 * Tests the holder of a dynamically loaded library. A small fixture library is opened, its symbols
 * are looked up, and it must be unloaded when the holder goes. A file that fails to open leaves
 * the holder closed, with the system's text naming the file, and every lookup then gives null.
 */
#include "platform/SharedLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>

using platform::SharedLibrary;
namespace fs = std::filesystem;

namespace {

// A small library exporting TinyFixtureValue (42), loaded by no one else.
const fs::path kTinyLibrary = fs::path(MIRVAK_BINARY_DIR) / "tests" / "fixtures" / "libversion_lib.so";

// Whether the file is loaded in the process (the probe's own reference is given back).
bool IsLoaded(const fs::path& file)
{
    // RTLD_NOLOAD returns a handle only if the file is already loaded and never loads it itself.
    // Because that handle adds a reference, it is closed again so the count stays unchanged.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

TEST(SharedLibrary, FindsItsSymbolsAndClosesWhenItGoes)
{
    ASSERT_TRUE(fs::exists(kTinyLibrary)) << kTinyLibrary;
    {
        const SharedLibrary library(kTinyLibrary);
        ASSERT_TRUE(library.IsOpen()) << library.Error();
        EXPECT_EQ(library.Error(), "");
        EXPECT_TRUE(IsLoaded(kTinyLibrary));

        auto* value = library.Function<int()>("TinyFixtureValue");
        ASSERT_NE(value, nullptr);
        // The value 42 shows that the symbol found really is the fixture's function.
        EXPECT_EQ(value(), 42);
        EXPECT_EQ(library.Symbol("NoSuchRoutine"), nullptr);
    }
    // Once the holder's scope has ended the library is no longer in the process, which holds only
    // because nothing else loaded it.
    EXPECT_FALSE(IsLoaded(kTinyLibrary)) << "closed by the holder";
}

TEST(SharedLibrary, AFileThatDoesNotOpenLeavesItClosedWithTheSystemsText)
{
    testsupport::TempDir dir;
    const fs::path notElf = dir.path() / "libtext.so";
    std::ofstream(notElf) << "no library";

    const struct {
        const char* name;
        fs::path file;
        const char* text; // a part of the system's text
    } cases[] = {
        {"missing file", dir.path() / "libabsent.so", "cannot open shared object file"},
        {"bare name nowhere on the search path", "libmirvak_absent.so", "cannot open shared object file"},
        {"not a library", notElf, "libtext.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SharedLibrary library(c.file);
        EXPECT_FALSE(library.IsOpen());
        EXPECT_NE(library.Error().find(c.file.filename().string()), std::string::npos) << library.Error();
        EXPECT_NE(library.Error().find(c.text), std::string::npos) << library.Error();
        EXPECT_EQ(library.Symbol("TinyFixtureValue"), nullptr);
        // malloc exists in the process, so getting null here shows that a closed holder does not
        // fall back to a process-wide lookup.
        EXPECT_EQ(library.Function<int()>("malloc"), nullptr) << "a closed holder finds nothing, not the process's";
    }
}

} // namespace
