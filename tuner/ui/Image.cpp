/*
 * Decodes picture bytes with GDI+, resamples them, and alpha-blends the result onto a device
 * context. Every stored bitmap comes out of dibOf: GDI+ pixels are locked as premultiplied ARGB
 * and their rows copied into a new 32-bit top-down DIB section. draw's AlphaBlend with per-pixel
 * alpha relies on that layout. Each call that needs GDI+ starts its own GdiplusSession and ends it
 * on return, so no GDI+ state is kept between calls. Any failed step returns an empty Image rather
 * than throwing.
 */
#include "Image.h"

#include <objbase.h>
#include <shlwapi.h>
// GDI+ decodes GIF with its palette transparency on Windows and under Wine alike.
#include <gdiplus.h>

#include <cstring>
#include <memory>

namespace ui {
namespace {

// GDI+ for one decode: started and shut down again, so that no GDI+ thread
// or hidden window outlives the loading of the logo.
class GdiplusSession {
public:
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        // ok_ records whether startup worked; the destructor shuts GDI+ down only then, and
        // callers test ok() before touching GDI+.
        ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession() {
        if (ok_) Gdiplus::GdiplusShutdown(token_);
    }
    GdiplusSession(const GdiplusSession &) = delete;
    GdiplusSession &operator=(const GdiplusSession &) = delete;
    bool ok() const { return ok_; }

private:
    ULONG_PTR token_ = 0;
    bool ok_ = false;
};

// Lets unique_ptr drop the one reference that SHCreateMemStream hands back.
struct StreamRelease {
    void operator()(IStream *stream) const { stream->Release(); }
};

// A memory DC with one bitmap selected, for one scope.
class MemoryDc {
public:
    MemoryDc(HDC like, HBITMAP bitmap) : dc_(CreateCompatibleDC(like)) {
        // The bitmap first selected out of the DC is kept so the destructor can select it back,
        // leaving the Image's bitmap unselected when the DC is deleted.
        if (dc_) old_ = SelectObject(dc_, bitmap);
    }
    ~MemoryDc() {
        if (!dc_) return;
        SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    MemoryDc(const MemoryDc &) = delete;
    MemoryDc &operator=(const MemoryDc &) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

// A premultiplied 32-bit top-down DIB of WIDTH x HEIGHT holding the rows at
// PIXELS, STRIDE bytes apart.
GdiObject<HBITMAP> dibOf(int width, int height, const void *pixels, ptrdiff_t stride) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row y of PIXELS becomes row y of the bitmap, in
    // the same order as GDI+'s Scan0 rows.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    GdiObject<HBITMAP> dib(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib || !bits) return {};
    // 32-bit rows need no padding, so this is also the DIB's own stride; for example, width 102
    // gives 408 bytes a row.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::memcpy(static_cast<BYTE *>(bits) + rowBytes * y, static_cast<const BYTE *>(pixels) + stride * y, rowBytes);
    }
    return dib;
}

}  // namespace

Image Image::decode(const void *data, size_t size) {
    Image image;
    // The size is later cast to UINT for SHCreateMemStream; this cap keeps it within 31 bits.
    if (!data || size == 0 || size > 0x7fffffff) return image;
    GdiplusSession gdiplus;
    if (!gdiplus.ok()) return image;
    std::unique_ptr<IStream, StreamRelease> stream(
        SHCreateMemStream(static_cast<const BYTE *>(data), static_cast<UINT>(size)));
    if (!stream) return image;

    // Declared after stream and session, so it is destroyed before the stream it reads and before
    // GDI+ is shut down.
    Gdiplus::Bitmap bitmap(stream.get());
    if (bitmap.GetLastStatus() != Gdiplus::Ok) return image;
    const int width = static_cast<int>(bitmap.GetWidth());
    const int height = static_cast<int>(bitmap.GetHeight());
    if (width <= 0 || height <= 0) return image;

    // Premultiplied ARGB is what AlphaBlend draws; a top-down DIB of the same layout.
    Gdiplus::Rect whole(0, 0, width, height);
    Gdiplus::BitmapData pixels{};
    if (bitmap.LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &pixels) != Gdiplus::Ok) {
        return image;
    }
    // The rows are copied before UnlockBits, since Scan0 is valid only while the bits are locked.
    GdiObject<HBITMAP> dib = dibOf(width, height, pixels.Scan0, pixels.Stride);
    if (dib) {
        image.bitmap_ = std::move(dib);
        image.width_ = width;
        image.height_ = height;
    }
    bitmap.UnlockBits(&pixels);
    return image;
}

Image Image::scaledTo(int width, int height) const {
    Image image;
    if (empty() || width <= 0 || height <= 0) return image;
    DIBSECTION section{};
    // Only a DIB section fills the whole DIBSECTION and has bmBits; anything else yields an empty
    // image.
    if (GetObjectA(bitmap_.get(), sizeof section, &section) != sizeof section || !section.dsBm.bmBits) return image;
    const ptrdiff_t stride = section.dsBm.bmWidthBytes;
    if (width == width_ && height == height_) {
        image.bitmap_ = dibOf(width, height, section.dsBm.bmBits, stride);
    } else {
        GdiplusSession gdiplus;
        if (!gdiplus.ok()) return image;
        Gdiplus::Bitmap source(width_, height_, static_cast<INT>(stride), PixelFormat32bppPARGB,
                               static_cast<BYTE *>(section.dsBm.bmBits));
        Gdiplus::Bitmap target(width, height, PixelFormat32bppPARGB);
        {
            // Braced so the Graphics is destroyed, finishing its drawing, before target is locked
            // and read.
            Gdiplus::Graphics graphics(&target);
            graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
            graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
            // SourceCopy stores the resampled pixels, alpha included, instead of blending them
            // over the target's initial transparent pixels.
            graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
            // Edge pixels repeated beyond the border, so the rim is not faded.
            Gdiplus::ImageAttributes attributes;
            attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
            if (graphics.DrawImage(&source, Gdiplus::Rect(0, 0, width, height), 0, 0, width_, height_,
                                   Gdiplus::UnitPixel, &attributes) != Gdiplus::Ok) {
                return image;
            }
        }
        Gdiplus::Rect whole(0, 0, width, height);
        Gdiplus::BitmapData pixels{};
        if (target.LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &pixels) != Gdiplus::Ok) {
            return image;
        }
        image.bitmap_ = dibOf(width, height, pixels.Scan0, pixels.Stride);
        target.UnlockBits(&pixels);
    }
    // Size is set only when a DIB was made, so failure leaves an empty 0 x 0 image.
    if (image.bitmap_) {
        image.width_ = width;
        image.height_ = height;
    }
    return image;
}

void Image::draw(HDC dc, int x, int y) const {
    if (empty()) return;
    MemoryDc source(dc, bitmap_.get());
    if (!source.get()) return;
    // Constant alpha 255 with AC_SRC_ALPHA blends by each pixel's own premultiplied alpha.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, width_, height_, source.get(), 0, 0, width_, height_, blend);
}

}  // namespace ui
