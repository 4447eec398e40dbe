// COM for the calling thread, for as long as the scope lives. Shell and
// imaging calls are made from worker threads that never started COM; a
// thread that already runs COM in another mode keeps it (the scope then
// reports that COM is usable and leaves nothing to undo).
#pragma once

#include <objbase.h>

namespace vemora::platform {

class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool ok() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

}  // namespace vemora::platform
