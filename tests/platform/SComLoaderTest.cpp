/*
 * Loads the built-in render and image decoder components by library name, hands the decoder to the
 * render factory, then checks reference counts and the trace of loads and frees.
 */
#include "SComLoader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace SOUI;

TEST(SComLoaderTest, BuiltInComponentsResolveByTheirLibraryNames) {
    std::vector<std::wstring> trace;
    SComLoader::SetTraceForTesting([&](const SStringW& line) { trace.push_back(line.str()); });
    SComLoader render, decoder, missing;
    IObjRef* renderObj = nullptr;
    IObjRef* decoderObj = nullptr;
    // Starting from a non-null value shows that a failed CreateInstance writes null to the out
    // pointer.
    IObjRef* none = reinterpret_cast<IObjRef*>(1);
    ASSERT_TRUE(render.CreateInstance(L"Render-Skia.dll", &renderObj));
    ASSERT_TRUE(decoder.CreateInstance(L"imgdecoder-gdip", &decoderObj));
    EXPECT_FALSE(missing.CreateInstance(L"render-gdi.dll", &none));
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(missing.IsLoaded());

    auto* factory = dynamic_cast<IRenderFactory*>(renderObj);
    auto* imgDecoder = dynamic_cast<IImgDecoderFactory*>(decoderObj);
    ASSERT_NE(factory, nullptr);
    ASSERT_NE(imgDecoder, nullptr);
    factory->SetImgDecoderFactory(imgDecoder);
    EXPECT_EQ(factory->GetImgDecoderFactory(), imgDecoder);
    // The render factory holds its own reference to the decoder.
    EXPECT_EQ(decoderObj->Release(), 1);
    EXPECT_EQ(renderObj->Release(), 0);

    render.FreeLibrary();
    // Freeing the same loader again adds no second trace line.
    render.FreeLibrary();
    decoder.FreeLibrary();
    // Traced names are lower case with the suffix filled in: "imgdecoder-gdip" becomes
    // "imgdecoder-gdip.dll". The failed load leaves no line.
    EXPECT_EQ(trace, (std::vector<std::wstring>{L"load render-skia.dll", L"load imgdecoder-gdip.dll",
                                                L"free render-skia.dll", L"free imgdecoder-gdip.dll"}));
    // The trace callback refers to the local vector, so it must go before the vector does.
    SComLoader::SetTraceForTesting(nullptr);
}

}  // namespace
