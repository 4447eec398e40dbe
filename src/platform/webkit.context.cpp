#include "platform/webkit.context.h"

namespace vemora::platform {
namespace {

// Settled after a visit of every section page, the store window's web
// process holds 80 to 100 MiB of private memory. Each later visit leaves
// garbage and freed pages that a trim (caches, a collection) gives back only
// in part; the full release (compiled code too, rebuilt as pages run) gives
// back the rest. So caches are trimmed from 99 MiB and all is released from
// 120 MiB, which a burst of visits reaches and an idle store does not: 20
// visits of each page then leave the tree's memory within 5 % of the first
// visits' once collected, where a trim alone left 12 to 15 %.
constexpr guint kMemoryLimitMib = 300;
constexpr double kConservativeFraction = 0.33;
constexpr double kStrictFraction = 0.4;
// Each look reads the whole of /proc/self/smaps on the page's main thread,
// 10-20 ms of work; every 5 s that was a steady cost of an idle window.
// Page visits grow memory slowly, so half a minute trims soon enough.
constexpr double kPollSeconds = 30;

WebKitMemoryPressureSettings* memory_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, kMemoryLimitMib);
  // The strict threshold first: each setter checks the pair's order.
  webkit_memory_pressure_settings_set_strict_threshold(settings, kStrictFraction);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, kConservativeFraction);
  webkit_memory_pressure_settings_set_poll_interval(settings, kPollSeconds);
  return settings;
}

}  // namespace

WebKitWebContext* make_web_context() {
  WebKitMemoryPressureSettings* settings = memory_settings();
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr));
  webkit_memory_pressure_settings_free(settings);
  return context;
}

}  // namespace vemora::platform
