/*
 * Fills a picture holder from a file or from bytes and hands the picture out to another thread. A
 * load first drops the old picture, then decodes and optionally crops with the mutex free, and
 * takes it again only to store the result. Disabling may happen at any point in between, and the
 * final step then discards the finished picture.
 */
#include "CASyncBitmap.h"

#include <fstream>
#include <iterator>

#include "BitmapHelpers.h"
#include "Utf.h"

namespace {

// Each step answers null for null, so a failure travels through to the result and needs no check
// in between.
SOUI::SBitmapPtr Circle(const SOUI::SBitmapPtr& picture) {
    const std::unique_ptr<Gdiplus::Bitmap> plain = SOUI::SouiBitmapToGdiplus(picture);
    const std::unique_ptr<Gdiplus::Bitmap> round = SOUI::CropToCircle(plain.get());
    return SOUI::GdiplusBitmapToSoui(round.get());
}

}  // namespace

// The state overrides name the base class explicitly: a plain virtual call would come back here
// and lock the non-recursive mutex twice.
void CASyncBitmap::SetState(uint32_t bits) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    CStateUtil::SetState(bits);
}

void CASyncBitmap::AddState(uint32_t bits) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    CStateUtil::AddState(bits);
}

void CASyncBitmap::RemoveState(uint32_t bits) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    CStateUtil::RemoveState(bits);
}

bool CASyncBitmap::HasState(uint32_t bits) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return CStateUtil::HasState(bits);
}

bool CASyncBitmap::LoadFromFile(const std::wstring& path) {
    if (!m_enabled.load()) return GetBitmap() != nullptr;
    // Dropped before the file is opened, so a failed load leaves the holder empty instead of
    // showing the previous picture.
    ReleaseBitmap();
    std::ifstream in(win32::PathToNative(path), std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    return Store(SOUI::SBitmap::Decode(bytes));
}

bool CASyncBitmap::LoadFromMemory(const void* bytes, size_t length) {
    if (!m_enabled.load()) return GetBitmap() != nullptr;
    ReleaseBitmap();
    if (bytes == nullptr || length == 0) return false;
    // Bytes that are no picture (an error page) are a failed load, so the caller tries again.
    return Store(SOUI::SBitmap::Decode(std::string_view(static_cast<const char*>(bytes), length)));
}

bool CASyncBitmap::Store(SOUI::SBitmapPtr picture) {
    if (picture == nullptr) return false;
    int noCrop = 1;
    {
        // The flag is copied so that cropping runs without the lock; a change made meanwhile
        // counts from the next load.
        const std::lock_guard<std::mutex> lock(m_mutex);
        noCrop = m_noCrop;
    }
    if (noCrop == 0) {
        picture = Circle(picture);
        if (picture == nullptr) return false;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Emptied by the widget while this was decoding: the picture belongs to an old address.
    if (!m_enabled.load()) return false;
    m_picture = std::move(picture);
    return true;
}

SOUI::SBitmapPtr CASyncBitmap::GetBitmap() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_enabled.load() ? m_picture : nullptr;
}

void CASyncBitmap::SetEnabled(bool enabled) {
    // The flag is cleared before the mutex is taken. If Store gets the mutex first, its picture is
    // released right after; if the release comes first, Store finds the flag cleared and keeps
    // nothing.
    m_enabled = enabled;
    if (!enabled) ReleaseBitmap();
}

void CASyncBitmap::SetNoCrop(int noCrop) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_noCrop = noCrop;
}

void CASyncBitmap::ReleaseBitmap() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_picture.reset();
}
