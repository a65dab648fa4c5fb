/*
 * Draws an image kept as a PNG resource, scaled to whatever box it must fill. Draw calls ScaleTo,
 * which keeps the cached 32-bit DIB while the size stays the same. Otherwise ScaleTo decodes the
 * resource bytes through WIC into a new DIB. Draw then alpha-blends that bitmap over what the
 * device context already shows. Com holds each WIC interface, so a failure partway through
 * decoding still releases the interfaces already obtained.
 */
#include "win32_picture.h"

#include <objbase.h>
#include <wincodec.h>

namespace qv::win32 {
namespace {

// A COM interface pointer released on every way out.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  // The slot a creation call writes the new interface pointer into.
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// The bytes of an RCDATA resource of this executable; they live as long as the program.
bool ResourceBytes(int id, const BYTE*& data, DWORD& size) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!found) return false;
  HGLOBAL loaded = ::LoadResource(module, found);
  if (!loaded) return false;
  data = static_cast<const BYTE*>(::LockResource(loaded));
  size = ::SizeofResource(module, found);
  // A found but empty resource counts as missing. Resource memory is neither unlocked nor freed.
  return data != nullptr && size > 0;
}

// Decodes the PNG and scales it with the Fant filter, which averages every source pixel (four
// to one here), into premultiplied BGRA rows of the given size.
bool Decode(const BYTE* png, DWORD size, int width, int height, BYTE* pixels) {
  Com<IWICImagingFactory> factory;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  Com<IWICBitmapScaler> scaler;
  Com<IWICFormatConverter> converter;
  // Four bytes per pixel: a box 120 pixels wide gives 480-byte rows, and the DIB holds stride ×
  // height bytes.
  UINT stride = static_cast<UINT>(width) * 4;
  // The && chain stops at the first failing step. The holders' destructors then release whatever
  // was created.
  return SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(factory.Out()))) &&
         SUCCEEDED(factory->CreateStream(stream.Out())) &&
         SUCCEEDED(stream->InitializeFromMemory(const_cast<BYTE*>(png), size)) &&
         SUCCEEDED(factory->CreateDecoderFromStream(
             stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out())) &&
         SUCCEEDED(decoder->GetFrame(0, frame.Out())) &&
         SUCCEEDED(factory->CreateBitmapScaler(scaler.Out())) &&
         SUCCEEDED(scaler->Initialize(frame.Get(), static_cast<UINT>(width),
                                      static_cast<UINT>(height), WICBitmapInterpolationModeFant)) &&
         SUCCEEDED(factory->CreateFormatConverter(converter.Out())) &&
         SUCCEEDED(converter->Initialize(scaler.Get(), GUID_WICPixelFormat32bppPBGRA,
                                         WICBitmapDitherTypeNone, nullptr, 0.0,
                                         WICBitmapPaletteTypeCustom)) &&
         SUCCEEDED(
             converter->CopyPixels(nullptr, stride, stride * static_cast<UINT>(height), pixels));
}

}  // namespace

Picture::Picture(int resource_id) : resource_id_(resource_id) {}

Picture::~Picture() {
  if (bitmap_) ::DeleteObject(bitmap_);
}

bool Picture::ScaleTo(int width, int height) {
  // Same size as the cached bitmap: nothing is decoded.
  if (bitmap_ && width == width_ && height == height_) return true;
  if (bitmap_) ::DeleteObject(bitmap_);
  // Cleared before any step that can fail, so a failed call leaves no bitmap and the next Draw
  // tries again.
  bitmap_ = nullptr;
  const BYTE* png = nullptr;
  DWORD size = 0;
  // An empty or inverted box draws nothing.
  if (width <= 0 || height <= 0 || !ResourceBytes(resource_id_, png, size)) return false;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down, as WIC writes its rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  // pixels points into memory the DIB owns, so Decode writes straight into the bitmap.
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!bitmap) return false;
  // WIC is a COM component: the thread needs COM while it decodes.
  HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool decoded = Decode(png, size, width, height, static_cast<BYTE*>(pixels));
  if (SUCCEEDED(com)) ::CoUninitialize();
  if (!decoded) {
    ::DeleteObject(bitmap);
    return false;
  }
  // The size is recorded only for a bitmap that decoded.
  bitmap_ = bitmap;
  width_ = width;
  height_ = height;
  return true;
}

void Picture::Draw(HDC dc, const RECT& box) {
  int width = box.right - box.left;
  int height = box.bottom - box.top;
  if (!ScaleTo(width, height)) return;
  // GdiAlphaBlend reads its source from a DC, so the bitmap is selected into a memory DC for the
  // call.
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(memory, bitmap_);
  // AC_SRC_ALPHA blends by each pixel's alpha, which expects the premultiplied pixels Decode
  // produced. The constant alpha of 255 leaves them unchanged.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ::GdiAlphaBlend(dc, box.left, box.top, width, height, memory, 0, 0, width, height, blend);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}

}  // namespace qv::win32
