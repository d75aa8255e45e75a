/*
 * Makes and frees converters through one switchable source, guarded by a mutex. The deleter looks
 * at the source when it frees, not when the converter was made, so the source must not change
 * while a converter is alive.
 */
#include "ImgConverterSource.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_lock;
std::function<ImageConverter*()> g_make;  // empty: the library

}  // namespace

void ImgConverterDeleter::operator()(ImageConverter* converter) const {
    if (converter == nullptr) return;
    bool fake;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        fake = static_cast<bool>(g_make);
    }
    if (fake) {
        delete converter;
    } else {
        ReleaseImgConvert(converter);
    }
}

ImgConverterPtr MakeImgConverter() {
    std::function<ImageConverter*()> make;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // Copied out so that the factory runs without the lock.
        make = g_make;
    }
    return ImgConverterPtr(make ? make() : CrceateImgConvert());
}

void SetImgConverterSourceForTesting(std::function<ImageConverter*()> make) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_make = std::move(make);
}
