/*
 * Puts file paths into a data object and reads them back as a drop target would, through GetData
 * and DragQueryFileW. The data object keeps the memory block behind the list, so a handle taken
 * from it is good only until the list is replaced. The tests also cover which formats are refused,
 * how a missing list behaves, and the reference counts.
 */
#include "SDropFilesDataObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DropFileNames.h"

using namespace SOUI;

namespace {

FORMATETC HDropFormat() { return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// Gives null when the object offers no list. The caller must not free the handle, and must not use
// it after SetFiles.
HDROP ListOf(IDataObject& data) {
    FORMATETC format = HDropFormat();
    STGMEDIUM medium{};
    if (data.GetData(&format, &medium) != S_OK) return nullptr;
    EXPECT_EQ(medium.tymed, TYMED_HGLOBAL);
    EXPECT_EQ(medium.pUnkForRelease, nullptr);
    return static_cast<HDROP>(medium.hGlobal);
}

}  // namespace

TEST(SDropFilesDataObjectTest, TheFileListReadsBackNameByName) {
    const std::vector<SStringW> paths{L"/tmp/a b.pdf", L"/home/用户/图片.png", L"/x"};
    const SComPtr<SDropFilesDataObject> data = SDropFilesDataObject::Create(paths);
    const HDROP hDrop = ListOf(*data);
    ASSERT_NE(hDrop, nullptr);
    EXPECT_EQ(testing_support::DropFileNames(hDrop),
              (std::vector<std::wstring>{L"/tmp/a b.pdf", L"/home/用户/图片.png", L"/x"}));
    // Each name's length, and a buffer of exactly that length plus one takes it whole.
    EXPECT_EQ(DragQueryFileW(hDrop, 1, nullptr, 0), 15u);

    // A short buffer gets what fits and a NUL; past the end and empty buffers give nothing.
    wchar_t buffer[5] = {L'?', L'?', L'?', L'?', L'?'};
    // "/tmp/a b.pdf" is cut to four characters because the fifth slot goes to the NUL, which the
    // returned count leaves out.
    EXPECT_EQ(DragQueryFileW(hDrop, 0, buffer, 5), 4u);
    EXPECT_EQ(std::wstring(buffer), L"/tmp");
    EXPECT_EQ(DragQueryFileW(hDrop, 0, buffer, 0), 0u);
    // Three names have the indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(DragQueryFileW(hDrop, 3, buffer, 5), 0u);
    EXPECT_EQ(DragQueryFileW(hDrop, 3, nullptr, 0), 0u);
    // Index 0xFFFFFFFF asks for the number of files; a null handle has 0.
    EXPECT_EQ(DragQueryFileW(nullptr, 0xFFFFFFFF, nullptr, 0), 0u);

    // Reading leaves the block unlocked; DragFinish leaves it to the data object.
    ASSERT_NE(GlobalLock(hDrop), nullptr);
    // GlobalUnlock returns FALSE with ERROR_SUCCESS when the last lock is released. TRUE would
    // mean that a query above had left its own lock on the block.
    EXPECT_FALSE(GlobalUnlock(hDrop));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    DragFinish(hDrop);
    EXPECT_EQ(DragQueryFileW(hDrop, 0xFFFFFFFF, nullptr, 0), 3u);
}

TEST(SDropFilesDataObjectTest, OnlyAFileListInGlobalMemoryIsOffered) {
    const SComPtr<SDropFilesDataObject> data = SDropFilesDataObject::Create(std::vector<SStringW>{L"/a"});
    // The medium field is a set of bits: 0xFF contains the TYMED_HGLOBAL bit and is accepted,
    // while 2 does not and is refused.
    const struct {
        const char* what;
        FORMATETC format;
        HRESULT want;
    } kCases[] = {
        {"file list", HDropFormat(), S_OK},
        {"text format", FORMATETC{1, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
        {"thumbnail aspect", FORMATETC{CF_HDROP, nullptr, 2, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
        {"file medium", FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, 2}, DV_E_FORMATETC},
        {"any medium", FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, 0xFF}, S_OK},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FORMATETC format = c.format;
        STGMEDIUM medium{};
        EXPECT_EQ(data->GetData(&format, &medium), c.want);
    }
}

TEST(SDropFilesDataObjectTest, NoListOrAnEmptyOneOffersNothingAndAListCanComeLate) {
    const SComPtr<SDropFilesDataObject> none = SDropFilesDataObject::Create();
    EXPECT_EQ(ListOf(*none), nullptr);
    // An empty vector acts like no list at all: GetData fails instead of giving a list of zero
    // names.
    const SComPtr<SDropFilesDataObject> empty = SDropFilesDataObject::Create(std::vector<SStringW>{});
    EXPECT_EQ(ListOf(*empty), nullptr);

    // The same object changes its answer, so a target holding it can see a list that arrives after
    // creation.
    none->SetFiles(std::vector<SStringW>{L"/late"});
    const HDROP hDrop = ListOf(*none);
    ASSERT_NE(hDrop, nullptr);
    EXPECT_EQ(testing_support::DropFileNames(hDrop), std::vector<std::wstring>{L"/late"});
    none->SetFiles(std::nullopt);
    EXPECT_EQ(ListOf(*none), nullptr);
    // The replaced list's block is gone.
    EXPECT_EQ(GlobalLock(hDrop), nullptr);
}

TEST(SDropFilesDataObjectTest, AnswersIUnknownAndIDataObjectAndCountsReferences) {
    SComPtr<SDropFilesDataObject> data = SDropFilesDataObject::Create();
    void* p = nullptr;
    EXPECT_EQ(data->QueryInterface(IID_IDataObject, &p), S_OK);
    EXPECT_EQ(p, static_cast<IDataObject*>(data.get()));
    EXPECT_EQ(data->QueryInterface(IID_IUnknown, &p), S_OK);
    // p still holds the pointer from the call before, so the null check proves that the failed
    // query cleared it.
    EXPECT_EQ(data->QueryInterface(IID_IDropTarget, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // One reference from the smart pointer and two from the successful queries make 3. The refused
    // query added none, so the releases give 2 and 1, leaving the smart pointer's own.
    EXPECT_EQ(data->Release(), 2u);
    EXPECT_EQ(data->Release(), 1u);
}
