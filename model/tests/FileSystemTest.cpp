/*
 * Checks how paths are split, where the running program is found, and how a file is replaced. The
 * write test works in a temporary folder and forces two different failures to show what remains on
 * disk after each.
 */
#include "model/Diagnostics.h"
#include "model/FileSystem.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

// The folder part keeps its trailing separator, so folder plus name gives back the original path;
// without a separator the folder is empty.
TEST(FileSystem, FolderAndFileNameSplitAtTheLastSeparatorOfEitherKind) {
    const struct {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* name;
    } cases[] = {
        {L"C:\\kits\\rock.allprm", L"C:\\kits\\", L"rock.allprm"},
        {L"/home/me/kits/rock.allprm", L"/home/me/kits/", L"rock.allprm"},
        {L"C:\\kits/new\\rock.allprm", L"C:\\kits/new\\", L"rock.allprm"},
        {L"C:\\kits\\new/rock.allprm", L"C:\\kits\\new/", L"rock.allprm"},
        {L"rock.allprm", L"", L"rock.allprm"},
        {L"C:\\kits\\", L"C:\\kits\\", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderOf(c.path), c.folder) << NarrowForTrace(c.path);
        EXPECT_EQ(FileNameOf(c.path), c.name) << NarrowForTrace(c.path);
    }
}

TEST(FileSystem, TheProgramFolderHoldsTheProgram) {
    const std::wstring path = ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(ProgramFolder() + FileNameOf(path), path);
}

TEST(FileSystem, ASafeWriteReplacesTheTargetOrLeavesItAsItWas) {
    TemporaryFolder folder;
    folder.Write("data.bin", "old contents");
    const std::string fresh = "new";
    ASSERT_TRUE(WriteFileSafely(folder.Path("data.bin"), fresh.data(), fresh.size()));
    EXPECT_EQ(folder.Read("data.bin"), "new");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("data.bin.tmp")));

    // A folder occupying the temporary name makes the write fail before the target is touched.
    std::filesystem::create_directory(folder.Path("data.bin.tmp"));  // the new file cannot be made
    EXPECT_FALSE(WriteFileSafely(folder.Path("data.bin"), "x", 1));
    EXPECT_EQ(folder.Read("data.bin"), "new");
    // Removes the obstacle, so the next failure can only come from the missing parent folder,
    // which the write must not create.
    std::filesystem::remove(folder.Path("data.bin.tmp"));
    EXPECT_FALSE(WriteFileSafely(folder.Path("missing/data.bin"), "x", 1));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("missing")));
}
