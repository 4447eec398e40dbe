#include "platform/webkit.context.h"

namespace vemora::platform {
namespace {

// With the section pages loaded the store window's web process holds some
// 150 MiB of private memory: caches are trimmed from 132 MiB and the heap
// collected from 200 MiB, which costs page visits no measurable time.
constexpr guint kMemoryLimitMib = 400;
constexpr double kConservativeFraction = 0.33;
constexpr double kStrictFraction = 0.5;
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
