/*
 * Drives an adapter that has no widgets and no controller, so the row list is tested by itself:
 * which paths become rows, the reason given for a refused one, the order after a move, and the
 * header texts. AddPath returns an empty text when it takes a path and a reason otherwise. Every
 * test gets a new adapter, but the calls within a test share its rows, so their order matters.
 */
#include "CPDFAdapter.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "KitTestApp.h"
#include "SDlgMain.h"
#include "TempDir.h"
#include "Utf.h"

namespace {

// An adapter without widgets or controller: its rows, reasons and texts.
class CPDFAdapterTest : public ::testing::Test {
protected:
    CPDFAdapterTest() : adapter(new CPDFAdapter({}, nullptr)) {}
    ~CPDFAdapterTest() override { adapter->Release(); }

    // Joins the titles in row order. A title has no extension, so /A.pdf adds just "A" and five
    // rows read as "ABCDE".
    std::wstring Order() const {
        std::wstring order;
        for (const auto& item : adapter->rows.Snapshot()) order += item->title;
        return order;
    }

    // Declared before the adapter, so it exists when the constructor makes the adapter and is
    // destroyed after the destructor has released it.
    testing_support::KitTestApp m_kit;
    CPDFAdapter* adapter;
};

TEST_F(CPDFAdapterTest, LoadReasonsForFormatsAndDuplicates) {
    const struct {
        const wchar_t* path;
        const wchar_t* reason;
    } kCases[] = {
        {L"/in/a.pdf", L""},
        {L"/in/B.PDF", L""},                       // the extension test ignores case
        {L"/in/a.pdf", L"已存在重复文件"},          // the same path again
        {L"/in/A.pdf", L""},                       // the duplicate test does not
        {L"/in/c.pdfx", L"不支持该文件格式"},
        {L"/in/noext", L"不支持该文件格式"},
        {L"/in/d.pdf.txt", L"不支持该文件格式"},
        {L"/in/名 称 (1) %s '\".pdf", L""},
    };
    // The rows build on each other: the third is a duplicate because the first was taken.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(adapter->AddPath(c.path), c.reason);
    }
    EXPECT_EQ(adapter->getCount(), 4);
}

TEST_F(CPDFAdapterTest, FifosDevicesAndSocketsNamedLikePdfsMakeNoRow) {
    testing_support::TempDir dir;
    const std::string fifo = (dir.path() / "pipe.pdf").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = (dir.path() / "socket.pdf").string();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and the last byte is never written, so the path stays
    // terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const std::string device = (dir.path() / "null.pdf").string();
    // The link itself is no device, so the refusal depends on what it leads to.
    ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
    for (const std::string& path : {fifo, socketPath, device}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(adapter->AddPath(win32::DecodeUtf8(path)), SDlgMain::kReasonUnreadableName);
    }
    ::close(fd);
    EXPECT_EQ(adapter->getCount(), 0);
    const std::string file = dir.WriteFile("file.pdf", "%PDF-").string();
    EXPECT_EQ(adapter->AddPath(win32::DecodeUtf8(file)), L"");  // a regular file beside them is taken
    EXPECT_EQ(adapter->getCount(), 1);
}

TEST_F(CPDFAdapterTest, MoveItemsReordersTheRowsAndKeepsThemSelected) {
    const struct {
        SOUI::SelectionList selection;
        // The drop place counts rows as they stood before the move. Dropping rows 0 and 4 at 2
        // puts A and E before C, and as A came from above, the pair lands at 1 and 2. Dropping row
        // 2 at 3, just below itself, still moves it one place down.
        int drop;
        const wchar_t* want;
        SOUI::SelectionList newSelection;
    } kCases[] = {
        {{1}, 3, L"ACBDE", {2}},
        {{2}, 3, L"ABDCE", {3}},
        {{0, 4}, 2, L"BAECD", {1, 2}},
        {{0}, 5, L"BCDEA", {4}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.want);
        // This also frees the paths, which would otherwise be refused as duplicates in the next
        // round.
        adapter->RemoveAll();
        for (const wchar_t* name : {L"/A.pdf", L"/B.pdf", L"/C.pdf", L"/D.pdf", L"/E.pdf"}) adapter->AddPath(name);
        // MoveItems replaces the selection with the new places, so it works on a copy of the row's
        // list.
        SOUI::SelectionList selection = c.selection;
        EXPECT_TRUE(adapter->MoveItems(c.drop, selection));
        EXPECT_EQ(Order(), c.want);
        EXPECT_EQ(selection, c.newSelection);
    }
    adapter->RemoveAll();
    SOUI::SelectionList selection = {0};
    EXPECT_TRUE(adapter->MoveItems(0, selection));  // an empty list: nothing to move
    EXPECT_EQ(adapter->getCount(), 0);
}

TEST_F(CPDFAdapterTest, HeaderCountsTheRowsAndColumnsAreNamedFromOne) {
    // With no rows the brackets are left out as well as the number.
    EXPECT_EQ(CPDFAdapter::HeaderText(0), L"   文件名称");
    EXPECT_EQ(CPDFAdapter::HeaderText(12), L"   文件名称（12）");
    EXPECT_EQ(adapter->GetColumnName(0), L"col1");
    EXPECT_EQ(adapter->GetColumnName(4), L"col5");
}

TEST_F(CPDFAdapterTest, RemovingRowsReleasesThemAndIgnoresRowsThatDoNotExist) {
    adapter->AddPath(L"/a.pdf");
    adapter->AddPath(L"/b.pdf");
    // Taken before the removal, so that the row can still be asked whether it is in the list.
    const auto a = adapter->rows.At(0);
    adapter->RemoveItem(-1);
    // With two rows the last index is 1, so this is the first one past the end.
    adapter->RemoveItem(2);
    EXPECT_EQ(adapter->getCount(), 2);
    adapter->RemoveItem(0);
    EXPECT_EQ(adapter->getCount(), 1);
    EXPECT_FALSE(a->IsInList());
    EXPECT_EQ(adapter->AddPath(L"/a.pdf"), L"");  // its path is free again
    adapter->RemoveAll();
    EXPECT_EQ(adapter->getCount(), 0);
}

}  // namespace
