/*
 * Runs the file version functions with and without a supplied version source. By default no file
 * has a version, whatever its name; a fake source installed for the length of a test adds chosen
 * names. The usual order is followed: ask for the size, fill a block of that size, then query the
 * block for the fixed information.
 */
#include "VersionInfo.h"

#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Versions by file name, as a test supplies them.
class FakeVersions : public IFileVersionSource {
public:
    explicit FakeVersions(std::map<std::wstring, VS_FIXEDFILEINFO> files) : m_files(std::move(files)) {}
    // Matches the name exactly as passed in. An unknown name returns false and leaves info
    // untouched.
    bool GetFixedFileInfo(const std::wstring& fileName, VS_FIXEDFILEINFO& info) const override {
        const auto it = m_files.find(fileName);
        if (it == m_files.end()) return false;
        info = it->second;
        return true;
    }

private:
    std::map<std::wstring, VS_FIXEDFILEINFO> m_files;
};

// Holds the fake in place for one scope. The source is shared by the whole process and the
// destructor sets it to null, so nested scopes would not bring the outer fake back.
struct ScopedVersions {
    explicit ScopedVersions(std::map<std::wstring, VS_FIXEDFILEINFO> files) {
        SetFileVersionSourceForTesting(std::make_unique<FakeVersions>(std::move(files)));
    }
    ~ScopedVersions() { SetFileVersionSourceForTesting(nullptr); }
};

// Packs four parts into two words: 1, 4, 4, 0 gives 0x00010004 and 0x00040000. DWORD{a} widens the
// part before the shift, which would otherwise be done on a signed int.
VS_FIXEDFILEINFO Version(WORD a, WORD b, WORD c, WORD d) {
    VS_FIXEDFILEINFO info;
    info.dwSignature = VS_FFI_SIGNATURE;
    info.dwFileVersionMS = (DWORD{a} << 16) | b;
    info.dwFileVersionLS = (DWORD{c} << 16) | d;
    return info;
}

}  // namespace

TEST(VersionInfoTest, NoFileHasAVersionResourceByDefault) {
    for (const wchar_t* name : {L"amfrt64.dll", L"/usr/lib/x86_64-linux-gnu/libc.so.6", L"missing.dll"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        // Starts at 7, so the zero expected afterwards must have been written by the call.
        DWORD handle = 7;
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeW(name, &handle), 0u);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
        std::vector<unsigned char> block(256);
        EXPECT_FALSE(GetFileVersionInfoW(name, 0, static_cast<DWORD>(block.size()), block.data()));
    }
    // The handle pointer may be null, and a null name gives size 0 like an unknown file.
    EXPECT_EQ(GetFileVersionInfoSizeW(nullptr, nullptr), 0u);
}

TEST(VersionInfoTest, SuppliedVersionReadsBackThroughTheRootSubBlock) {
    ScopedVersions versions({{L"amfrt64.dll", Version(1, 4, 4, 0)}});
    const DWORD size = GetFileVersionInfoSizeW(L"amfrt64.dll", nullptr);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(L"amfrt64.dll", 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    // The single backslash names the root, which holds the VS_FIXEDFILEINFO. The value points into
    // the block, so the block must outlive it.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010004u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00040000u);
    // Another name still has none.
    EXPECT_EQ(GetFileVersionInfoSizeW(L"other.dll", nullptr), 0u);
}

TEST(VersionInfoTest, ShortBuffersAndOtherSubBlocksAreRefused) {
    ScopedVersions versions({{L"amfrt64.dll", Version(1, 5, 9, 0)}});
    const DWORD size = GetFileVersionInfoSizeW(L"amfrt64.dll", nullptr);
    std::vector<unsigned char> block(size);
    SetLastError(0);
    // One byte less than the reported size is already refused, so that size is the exact minimum.
    EXPECT_FALSE(GetFileVersionInfoW(L"amfrt64.dll", 0, size - 1, block.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_TRUE(GetFileVersionInfoW(L"amfrt64.dll", 0, size, block.data()));
    // Both outputs start with nonzero values, so the checks below show that a failed query resets
    // them.
    void* value = reinterpret_cast<void*>(1);
    UINT length = 5;
    EXPECT_FALSE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\FileVersion", &value, &length));
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(length, 0u);
    // Has the right size but was never filled by GetFileVersionInfoW, so even the root query must
    // fail.
    std::vector<unsigned char> notABlock(size, 0);
    EXPECT_FALSE(VerQueryValueW(notABlock.data(), L"\\", &value, &length));
}
