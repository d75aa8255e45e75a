/*
 * Loads shared objects through CWkeLoader and checks that its function table ends up either filled
 * or empty, with nothing in between. One macro list walks the table, so the success test and the
 * empty checks cover the same names. A failed load, a failed reload and an explicit unload must
 * end in the same state: not loaded, with null entries.
 */
#include "CWkeLoader.h"

#include <gtest/gtest.h>

namespace {

// Every entry of the table, by name, with whether it is filled.
std::vector<std::pair<std::string, bool>> Entries(const wkeFunctionTable& table) {
    std::vector<std::pair<std::string, bool>> entries;
// #name turns the function's name into text, so a failed check can say which entry was wrong.
#define PELLORA_WKE_ENTRY(ret, name, params) entries.emplace_back(#name, table.name != nullptr);
    PELLORA_WKE_FUNCTIONS(PELLORA_WKE_ENTRY)
#undef PELLORA_WKE_ENTRY
    return entries;
}

void ExpectEmpty(const CWkeLoader& loader) {
    for (const auto& [name, filled] : Entries(loader.Table())) EXPECT_FALSE(filled) << name;
}

TEST(CWkeLoaderTest, PluginFillsEveryEntry) {
    CWkeLoader loader;
    ASSERT_TRUE(loader.Load(PELLORA_NODE_SO)) << loader.ErrorText();
    EXPECT_TRUE(loader.IsLoaded());
    for (const auto& [name, filled] : Entries(loader.Table())) EXPECT_TRUE(filled) << name;
}

TEST(CWkeLoaderTest, FailuresLeaveTheTableEmptyAndSayWhy) {
    const struct {
        const char* path;
        const char* want;  // part of the error text
    } kCases[] = {
        {"/nonexistent/node.so", "dlopen /nonexistent/node.so"},
        // The stub has the first two functions: the third is named.
        {PELLORA_PARTIAL_STUB_SO, "dlsym wkeShutdown"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        // A new loader per case, so an error text or table from one case cannot satisfy the next.
        CWkeLoader loader;
        EXPECT_FALSE(loader.Load(c.path));
        EXPECT_NE(loader.ErrorText().find(c.want), std::string::npos) << loader.ErrorText();
        EXPECT_FALSE(loader.IsLoaded());
        ExpectEmpty(loader);
    }
}

TEST(CWkeLoaderTest, FailedReloadReleasesThePreviousTable) {
    CWkeLoader loader;
    ASSERT_TRUE(loader.Load(PELLORA_NODE_SO)) << loader.ErrorText();
    // The stub opens but lacks wkeShutdown, so this load fails after a good one; no pointer from
    // the first library may remain.
    EXPECT_FALSE(loader.Load(PELLORA_PARTIAL_STUB_SO));
    EXPECT_FALSE(loader.IsLoaded());
    ExpectEmpty(loader);
}

TEST(CWkeLoaderTest, UnloadEmptiesTheTable) {
    CWkeLoader loader;
    ASSERT_TRUE(loader.Load(PELLORA_NODE_SO)) << loader.ErrorText();
    loader.Unload();
    EXPECT_FALSE(loader.IsLoaded());
    ExpectEmpty(loader);
}

TEST(CWkeLoaderTest, DefaultPathIsNodeBesideTheExecutable) {
    char exe[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    std::string folder(exe, static_cast<size_t>(n));
    // Cuts after the last slash and keeps it: /a/b/test becomes /a/b/.
    folder.erase(folder.rfind('/') + 1);
    EXPECT_EQ(CWkeLoader::DefaultPath(), folder + "node.so");
}

}  // namespace
