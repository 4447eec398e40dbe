// One reference to a COM interface, released when the holder goes out of
// scope; the shell's image lists and WIC's factory, streams and encoders
// are held this way on every way out of a call. A holder belongs to the
// thread (and COM scope, win32.com_scope.h) that filled it.
#pragma once

#include <unknwn.h>

namespace vemora::platform {

template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (p_ != nullptr) p_->Release();
  }
  // Where a creating call writes the interface.
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace vemora::platform
