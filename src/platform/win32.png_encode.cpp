/*
 * Turns an RGBA picture into PNG bytes in memory with WIC. The pixels are reordered to BGRA, pass
 * through a frame and its encoder into a stream backed by global memory, and are copied out of
 * that memory at the end. The first step to fail ends the call with an error naming the step.
 */
#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <string>

#include "platform/bgra_pixels.h"
#include "platform/png_encode.h"
#include "platform/win32.com_ref.h"
#include "platform/win32.com_scope.h"

namespace vemora {
namespace {

using platform::ComRef;

// The HRESULT is printed as eight hex digits, so E_OUTOFMEMORY reads 0x8007000E.
Error failed(const char* step, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(hr));
  return make_error(std::string("PNG encoding failed at ") + step + ": 0x" + code);
}

}  // namespace

// WIC's PNG encoder takes 32-bit BGRA with straight alpha; the picture is
// RGBA, so red and blue swap places on the way in.
Result<std::vector<std::uint8_t>> encode_png(const platform::IconImage& image) {
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 4;
  // The buffer must match the size exactly, since the encoder reads row_bytes for each row: a 2x3
  // picture needs 8 * 3 = 24 bytes.
  if (image.width == 0 || image.height == 0 || image.rgba.size() != row_bytes * image.height) {
    return make_error("invalid image size " + std::to_string(image.width) + "x" + std::to_string(image.height));
  }
  // Icon workers call this on threads of their own, where COM was never started.
  const platform::ComScope com;
  if (!com.ok()) return make_error("PNG encoding failed: COM cannot start on this thread");
  std::vector<BYTE> bgra = platform::bgra_from_rgba(image.rgba.data(), image.rgba.size() / 4);

  // This and the later holders are declared after com, so they release their interfaces before COM
  // is left.
  ComRef<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.out()));
  if (FAILED(hr)) return failed("factory", hr);
  ComRef<IStream> stream;
  // TRUE makes the stream free its memory on its last release, so the bytes must be copied out
  // before returning.
  if (FAILED(hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.out()))) return failed("stream", hr);
  ComRef<IWICBitmapEncoder> encoder;
  if (FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())))
    return failed("encoder", hr);
  if (FAILED(hr = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache))) return failed("encoder", hr);
  ComRef<IWICBitmapFrameEncode> frame;
  if (FAILED(hr = encoder->CreateNewFrame(frame.out(), nullptr))) return failed("frame", hr);
  if (FAILED(hr = frame->Initialize(nullptr))) return failed("frame", hr);
  if (FAILED(hr = frame->SetSize(image.width, image.height))) return failed("size", hr);
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  if (FAILED(hr = frame->SetPixelFormat(&format))) return failed("pixel format", hr);
  // SetPixelFormat writes back the format the encoder will really use, which may differ from the
  // one asked for while the call still succeeds.
  if (format != GUID_WICPixelFormat32bppBGRA) return make_error("PNG encoding failed: no 32-bit BGRA format");
  hr = frame->WritePixels(image.height, static_cast<UINT>(row_bytes), static_cast<UINT>(bgra.size()), bgra.data());
  if (FAILED(hr)) return failed("pixels", hr);
  // The frame has to be committed before the encoder, whose commit completes the file in the
  // stream.
  if (FAILED(hr = frame->Commit())) return failed("frame commit", hr);
  if (FAILED(hr = encoder->Commit())) return failed("commit", hr);

  HGLOBAL memory = nullptr;
  if (FAILED(hr = GetHGlobalFromStream(stream.get(), &memory))) return failed("stream", hr);
  STATSTG stat{};
  // The length comes from the stream because the memory block can be larger than what was written;
  // GlobalSize could add stray bytes.
  if (FAILED(hr = stream->Stat(&stat, STATFLAG_NONAME))) return failed("stream", hr);
  const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(memory));
  if (bytes == nullptr) return make_error("PNG encoding failed: the stream's memory cannot be read");
  std::vector<std::uint8_t> out(bytes, bytes + stat.cbSize.QuadPart);
  GlobalUnlock(memory);
  return out;
}

}  // namespace vemora
