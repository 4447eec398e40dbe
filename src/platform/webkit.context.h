// The web context all windows' views belong to, and how its web process
// keeps its memory in bounds.
//
// The store's pages are made and destroyed on every route change. The
// engine gives back what a left page held only lazily (freed memory kept by
// its allocators, caches of decoded images and styles, objects its
// collector reaches late), and on a machine with much memory its own
// pressure limit lies at gigabytes, so a web process never told otherwise
// keeps growing with page visits. The context sets its web processes a
// memory limit the store's pages fit well under. Past a third of it a web
// process drops what it can rebuild (cached resources no page uses, font
// and style caches); past two fifths it also collects its script heap and
// returns freed memory to the system. The footprint is looked at every
// half minute, so a burst of visits is trimmed soon after.
//
// Made once on the main thread, before any view; lives as long as the
// program.
#pragma once

#include <webkit2/webkit2.h>

namespace vemora::platform {

WebKitWebContext* make_web_context();

}  // namespace vemora::platform
