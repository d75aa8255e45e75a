#pragma once
// The picture of an asynchronous image widget, shared between the widget (UI thread: paints,
// enables, sets the crop) and its loader task (worker: decodes and stores). The picture, the
// crop flag and the state word are guarded by one mutex; no call holds it while decoding.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include "CStateUtil.h"
#include "SBitmap.h"

class CASyncBitmap : public CStateUtil {
public:
    // State bit: a picture has been loaded.
    static constexpr uint32_t kStateLoaded = 1;

    CASyncBitmap() = default;
    CASyncBitmap(const CASyncBitmap&) = delete;
    CASyncBitmap& operator=(const CASyncBitmap&) = delete;

    void SetState(uint32_t bits) override;
    void AddState(uint32_t bits) override;
    void RemoveState(uint32_t bits) override;
    bool HasState(uint32_t bits) const override;

    // Decodes the picture file at `path` (cropped when no-crop is 0) and holds it. Disabled:
    // loads nothing and tells whether a picture is held. False when it does not decode.
    bool LoadFromFile(const std::wstring& path);
    // The same for picture bytes; null or empty bytes and bytes that are no picture fail.
    bool LoadFromMemory(const void* bytes, size_t length);
    // The held picture; null while disabled or when none is held.
    SOUI::SBitmapPtr GetBitmap() const;

    // Disabling lets go of the held picture.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled.load(); }
    // 0: crop loaded pictures to a circle.
    void SetNoCrop(int noCrop);
    void ReleaseBitmap();

private:
    // Crops when asked, then holds `picture` unless the holder was disabled meanwhile.
    bool Store(SOUI::SBitmapPtr picture);

    mutable std::mutex m_mutex;
    std::atomic<bool> m_enabled{true};
    SOUI::SBitmapPtr m_picture;
    int m_noCrop = 1;
};
