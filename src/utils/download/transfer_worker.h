// One transfer: the worker thread that streams an installer into its ".tmp"
// file, and the speed monitor beside it.
//
// The worker continues a partial file from its length with a Range request
// (hashing the bytes already there first), with If-Range when the partial
// file keeps the validator of its first answer (partial_file.h), judges the
// answer by answer_rules.h, and writes the body as it arrives while it
// feeds the MD5. It never writes past the length the file may have (the
// answer's, else the catalogue's size): a body that goes on fails the
// transfer with "网络错误", the file holding the bytes up to that length.
// It keeps to its share of the speed limit (`ActiveDownload::limit`, bytes
// per one-second window: once a window has taken its share the worker
// sleeps on its wake channel until the window is over). A cancel stops it
// within about a second, also when it is blocked in a read, because libcurl
// asks it about once a second whether to go on. Only http and https are
// fetched, also after a redirect, at most ten redirects; the answer head
// must come within `limits.head` and no read may stall for longer than
// `limits.read`.
//
// A finished body is verified before it counts as completed: against the
// expected md5 when one is given, else against the expected size when it
// is positive and the length the server announced. A file that fails is
// removed and the transfer fails with "文件校验失败". Other failures leave
// the partial file for a later resume.
// Texts: "error sending request for url (URL)" (no answer head),
// "error following redirect for url (URL)", "error decoding response body"
// (the body broke off or stalled), "网络错误" (a status the rules refuse,
// of kind `gone` for 404 and 410, or a body past its length),
// the system's file error text (kind from its code), and the URL's own.
//
// `run_transfer` blocks its worker thread for the whole transfer and
// answers the outcome; the manager then ends the worker (download_manager.h).
// The monitor measures the speed once a second, sets `demand` and re-shares
// the limit; it ends when the worker ends in any way.
#pragma once

#include <cstdint>
#include <memory>

#include "utils/download/download_manager.h"

namespace vemora {

DownloadOutcome run_transfer(DownloadManager& manager, const DownloadTask& task,
                             std::shared_ptr<ActiveDownload> active);

void download_speed_monitor(std::shared_ptr<DownloadCounters> counters, DownloadManager& manager,
                            std::uint64_t starting_bytes);

}  // namespace vemora
