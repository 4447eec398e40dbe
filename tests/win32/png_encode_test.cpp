// PNG through WIC: a small RGBA picture is encoded, decoded again by WIC and
// compared pixel by pixel.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincodec.h>

#include <thread>

#include "platform/png_encode.h"

namespace vemora {
namespace {

// Encodes small RGBA images with encode_png and has WIC decode the result, so the bytes can be
// compared with the input. ComApartment keeps COM running on the test's thread for as long as it
// is in scope, which decode_rgba needs because it creates the WIC factory itself. Another test
// encodes on a thread that has no such scope, and the last one checks the error text for bad
// sizes.
class ComApartment {
 public:
  ComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE); }
  ~ComApartment() { CoUninitialize(); }
};

// The RGBA pixels of a PNG, decoded by WIC.
std::vector<std::uint8_t> decode_rgba(const std::vector<std::uint8_t>& png, UINT& width, UINT& height) {
  // All five start as null so that the cleanup loop can tell which were created.
  IWICImagingFactory* factory = nullptr;
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  std::vector<std::uint8_t> rgba;
  // The chain stops at the first failure, which leaves the later pointers null and rgba empty.
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) &&
      SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(stream->InitializeFromMemory(const_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()))) &&
      SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&width, &height)) &&
      SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0,
                                      WICBitmapPaletteTypeCustom))) {
    // Four bytes per pixel: a 3x2 picture has rows of 12 bytes and 24 bytes in all.
    rgba.resize(static_cast<std::size_t>(width) * height * 4);
    if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(rgba.size()), rgba.data()))) rgba.clear();
  }
  // Runs after success and failure alike, and releases the objects in the reverse order of their
  // creation.
  for (IUnknown* p : {static_cast<IUnknown*>(converter), static_cast<IUnknown*>(frame), static_cast<IUnknown*>(decoder),
                      static_cast<IUnknown*>(stream), static_cast<IUnknown*>(factory)}) {
    if (p != nullptr) p->Release();
  }
  return rgba;
}

TEST(Win32Png, APictureComesBackPixelForPixel) {
  ComApartment com;
  platform::IconImage image{3, 2, {}};
  // The alphas 128 and 64 show that colours are kept unmultiplied: 200 at alpha 64 would otherwise
  // be stored as about 50.
  const std::uint8_t pixels[] = {255, 0,  0,  255, 0,   255, 0,  128, 0,   0,   255, 255,
                                 10,  20, 30, 255, 200, 100, 50, 64,  255, 255, 255, 255};
  image.rgba.assign(std::begin(pixels), std::end(pixels));
  auto png = encode_png(image);
  ASSERT_TRUE(png.ok()) << png.error();
  EXPECT_TRUE(is_png(*png));
  UINT width = 0, height = 0;
  EXPECT_EQ(decode_rgba(*png, width, height), image.rgba);
  EXPECT_EQ(width, 3u);
  EXPECT_EQ(height, 2u);
}

// The icon workers are threads that never start COM themselves.
TEST(Win32Png, EncodesOnAThreadWithoutCom) {
  Result<std::vector<std::uint8_t>> png = make_error("not run");
  // join() comes before png is read, so the thread's write through the captured reference is
  // complete.
  std::thread([&] { png = encode_png(platform::IconImage{1, 1, {1, 2, 3, 255}}); }).join();
  ASSERT_TRUE(png.ok()) << png.error();
  EXPECT_TRUE(is_png(*png));
}

TEST(Win32Png, AWrongSizeIsRefused) {
  ComApartment com;
  // 2x2 needs 16 bytes, so 15 is one short.
  EXPECT_EQ(encode_png(platform::IconImage{2, 2, std::vector<std::uint8_t>(15)}).error(), "invalid image size 2x2");
  EXPECT_EQ(encode_png(platform::IconImage{}).error(), "invalid image size 0x0");
}

}  // namespace
}  // namespace vemora
