#pragma once
// Material of a scene object: front colours, blending, and a texture whose image comes from a
// picture file or from memory. Holds no GL objects: the renderer uploads the image when it
// sees a new ImageVersion().
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene/Color.h"
#include "values/RgbaImage.h"

namespace ovalon {

enum TBlendingMode : std::uint8_t { bmOpaque, bmTransparency };

// Pixels of a texture image.
using TGLBitmap = TRgbaImage;

class TGLTextureImage {
public:
    // Reads a picture file into a bitmap, throwing ovalon::Exception on failure.
    using TPictureLoader = std::function<TGLBitmap(const std::string& fileName)>;

    // The process-wide loader used by LoadFromFile: the engine's picture loader (media/PictureLoader.h)
    // unless a test replaces it.
    static void SetPictureLoader(TPictureLoader loader);
    static const TPictureLoader& PictureLoader();

    // Loads the picture; on failure the image is emptied and the loader's exception passes on.
    void LoadFromFile(const std::string& fileName);
    void SetImage(TGLBitmap bitmap);
    void Clear();

    const TGLBitmap& Bitmap() const { return FBitmap; }
    int Width() const { return FBitmap.Width; }
    int Height() const { return FBitmap.Height; }
    bool IsEmpty() const { return FBitmap.IsEmpty(); }
    // A process-wide unique number that changes with every new image (0 for none ever set).
    std::uint64_t ImageVersion() const { return FVersion; }

    void SetChangeHandler(std::function<void()> handler) { FOnChange = std::move(handler); }

private:
    void Changed();

    TGLBitmap FBitmap;
    std::uint64_t FVersion = 0;
    std::function<void()> FOnChange;
};

class TGLTexture {
public:
    TGLTexture();
    TGLTexture(const TGLTexture&) = delete;
    TGLTexture& operator=(const TGLTexture&) = delete;

    // Textures are disabled by default; drawn in decal mode, trilinear mip-mapped, repeating.
    bool Disabled() const { return FDisabled; }
    void SetDisabled(bool value);
    bool Enabled() const { return !FDisabled; }
    void SetEnabled(bool value) { SetDisabled(!value); }

    TGLTextureImage& Image() { return FImage; }
    const TGLTextureImage& Image() const { return FImage; }

    void SetChangeHandler(std::function<void()> handler);

private:
    bool FDisabled = true;
    TGLTextureImage FImage;
    std::function<void()> FOnChange;
};

struct TGLFaceProperties {
    TGLColor Diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    TGLColor Ambient{0.2f, 0.2f, 0.2f, 1.0f};
};

class TGLMaterial {
public:
    TGLMaterial();
    TGLMaterial(const TGLMaterial&) = delete;
    TGLMaterial& operator=(const TGLMaterial&) = delete;

    TGLFaceProperties& FrontProperties() { return FFront; }
    const TGLFaceProperties& FrontProperties() const { return FFront; }

    TBlendingMode BlendingMode() const { return FBlendingMode; }
    void SetBlendingMode(TBlendingMode mode);

    TGLTexture& Texture() { return FTexture; }
    const TGLTexture& Texture() const { return FTexture; }

    // Called on any change of colours, blending or texture (the owner asks for a redraw).
    void SetChangeHandler(std::function<void()> handler);

private:
    void Changed();

    TGLFaceProperties FFront;
    TBlendingMode FBlendingMode = bmOpaque;
    TGLTexture FTexture;
    std::function<void()> FOnChange;
};

}   // namespace ovalon
