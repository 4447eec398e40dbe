// Which apps are being installed right now.
//
// One installation per app at a time: a run claims its app id before it
// writes any state, and the claim is released when the installer's run is
// over and its outcome written, before the pages are told. A second run for
// the same app is refused while the claim is held, without touching the
// row, so a refused run never leaves "installing" behind. The registry is
// process-wide, created on first use; any thread may claim and release.
#pragma once

#include <cstdint>
#include <optional>

namespace vemora {

class InstallClaim {
 public:
  explicit InstallClaim(std::int64_t app_id) : app_id_(app_id) {}
  InstallClaim(InstallClaim&& other) noexcept : app_id_(other.app_id_), held_(other.held_) { other.held_ = false; }
  InstallClaim& operator=(InstallClaim&&) = delete;
  ~InstallClaim() { release(); }

  // Ends the claim at once; later calls do nothing.
  void release();

 private:
  std::int64_t app_id_;
  bool held_ = true;
};

// The claim for `app_id`, or nothing while another run holds it.
std::optional<InstallClaim> claim_install(std::int64_t app_id);

bool install_claimed(std::int64_t app_id);

}  // namespace vemora
