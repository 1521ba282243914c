/*
 * Images, textures and materials pass changes upward. An image takes a new version and calls its
 * handler, the texture forwards that call, and the material forwards it to its owner. Pictures
 * come from the process-wide loader or straight from memory.
 */
#include "scene/Material.h"

#include <atomic>

#include "values/Exception.h"
#include "media/PictureLoader.h"

namespace ovalon {

namespace {
// Starts at 1, so an ImageVersion of 0 can only mean no image was ever set.
std::atomic<std::uint64_t> NextImageVersion{1};

TGLTextureImage::TPictureLoader DefaultLoader() {
    return [](const std::string& fileName) -> TGLBitmap { return std::move(LoadPicture(fileName)); };
}

TGLTextureImage::TPictureLoader& Loader() {
    // A function-local static, built on the first call, so it is ready whenever LoadFromFile first
    // runs.
    static TGLTextureImage::TPictureLoader loader = DefaultLoader();
    return loader;
}
}   // namespace

void TGLTextureImage::SetPictureLoader(TPictureLoader loader) {
    // An empty function puts the default loader back.
    Loader() = loader ? std::move(loader) : DefaultLoader();
}

const TGLTextureImage::TPictureLoader& TGLTextureImage::PictureLoader() {
    return Loader();
}

void TGLTextureImage::LoadFromFile(const std::string& fileName) {
    try {
        SetImage(Loader()(fileName));
    } catch (...) {
        // Any earlier picture is dropped before the exception moves on.
        Clear();
        throw;
    }
}

void TGLTextureImage::SetImage(TGLBitmap bitmap) {
    // A bitmap with fewer pixel entries than Width * Height * 4, such as 2 x 2 with 12, is stored
    // as an empty one; it still counts as a new image.
    if (bitmap.IsEmpty() || bitmap.Rgba.size() < static_cast<std::size_t>(bitmap.Width) * bitmap.Height * 4) {
        bitmap = TGLBitmap{};
    }
    FBitmap = std::move(bitmap);
    Changed();
}

void TGLTextureImage::Clear() {
    // Already empty: no new version and no handler call.
    if (FBitmap.IsEmpty() && FBitmap.Rgba.empty()) return;
    FBitmap = TGLBitmap{};
    Changed();
}

void TGLTextureImage::Changed() {
    FVersion = NextImageVersion++;
    if (FOnChange) FOnChange();
}

TGLTexture::TGLTexture() {
    FImage.SetChangeHandler([this] {
        if (FOnChange) FOnChange();
    });
}

void TGLTexture::SetDisabled(bool value) {
    if (FDisabled == value) return;
    FDisabled = value;
    if (FOnChange) FOnChange();
}

void TGLTexture::SetChangeHandler(std::function<void()> handler) {
    FOnChange = std::move(handler);
}

TGLMaterial::TGLMaterial() {
    auto changed = [this] { Changed(); };
    FFront.Diffuse.SetChangeHandler(changed);
    FFront.Ambient.SetChangeHandler(changed);
    FTexture.SetChangeHandler(changed);
}

void TGLMaterial::SetBlendingMode(TBlendingMode mode) {
    if (FBlendingMode == mode) return;
    FBlendingMode = mode;
    Changed();
}

void TGLMaterial::SetChangeHandler(std::function<void()> handler) {
    FOnChange = std::move(handler);
}

void TGLMaterial::Changed() {
    if (FOnChange) FOnChange();
}

}   // namespace ovalon
