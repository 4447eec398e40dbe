#include "utils/download/transfer_worker.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/download_files.h"
#include "support/barrier.h"
#include "support/curl_request.h"
#include "support/log.h"
#include "platform/md5.h"
#include "support/url.h"
#include "utils/download/answer_rules.h"
#include "utils/download/partial_file.h"

namespace vemora {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kReadSize = 64 * 1024;
constexpr std::size_t kFileBuffer = 1 << 20;
constexpr auto kThrottleWindow = std::chrono::seconds(1);
constexpr auto kMonitorPeriod = std::chrono::seconds(1);

std::string header_value(std::string_view line, std::size_t name_length) {
  std::string_view value = line.substr(name_length);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
    value.remove_suffix(1);
  return std::string(value);
}

struct Failure {
  std::string text;
  FailureKind kind = FailureKind::other;
};

Failure file_failure(int code) {
  const platform::FileErrorKind kind = platform::classify_file_error(code);
  FailureKind mapped = FailureKind::other;
  if (kind == platform::FileErrorKind::disk_full) mapped = FailureKind::disk_full;
  if (kind == platform::FileErrorKind::path_missing) mapped = FailureKind::path_missing;
  return {platform::file_error_text(code), mapped};
}

class Transfer {
 public:
  Transfer(DownloadManager& manager, const DownloadTask& task, std::shared_ptr<ActiveDownload> active)
      : manager_(manager), task_(task), active_(std::move(active)), counters_(*active_->state) {}
  ~Transfer() { close_file(); }

  // Runs the transfer and answers its outcome.
  DownloadOutcome run() {
    if (!prepare()) return outcome();
    for (int attempt = 0; attempt < 2 && !failure_ && !counters_.finished.load(); ++attempt) {
      if (!transfer_once()) break;  // restart_from_zero asks for one more try
    }
    if (!failure_ && counters_.finished.load()) finish_file();
    return outcome();
  }

 private:
  // Steps before the request: the URL, the file, the MD5 of its bytes.
  bool prepare() {
    const auto parsed = parse_url(task_.url);
    if (!parsed) {
      failure_ = Failure{url_error_text(task_.url)};
      return false;
    }
    url_ = parsed->href();
    target_ = parsed->href_without_fragment();
    if (parsed->scheme != "http" && parsed->scheme != "https") {
      failure_ = Failure{for_url("builder error", url_)};
      return false;
    }
    std::FILE* existing = platform::open_download_file(task_.path, "r+b");
    if (existing == nullptr) {
      const int code = platform::last_file_error();
      // Only a missing file is started afresh; anything else (a directory,
      // no access) is the file's own failure.
      if (platform::classify_file_error(code) != platform::FileErrorKind::path_missing) {
        failure_ = file_failure(code);
        return false;
      }
      return open_empty();
    }
    file_ = existing;
    std::setvbuf(file_, nullptr, _IOFBF, kFileBuffer);
    if (!hash_partial_file()) return false;
    if (offset_ > 0) validator_ = read_validator(task_.path);
    return true;
  }

  bool open_empty() {
    close_file();
    file_ = platform::open_download_file(task_.path, "w+b");
    if (file_ == nullptr) {
      failure_ = file_failure(platform::last_file_error());
      return false;
    }
    std::setvbuf(file_, nullptr, _IOFBF, kFileBuffer);
    offset_ = 0;
    md5_.reset();
    validator_.reset();
    keep_validator(task_.path, std::nullopt);  // an empty file has no first answer yet
    return true;
  }

  // A resume digests what is already on disk, so the finished file's MD5
  // covers every byte.
  bool hash_partial_file() {
    std::vector<char> buffer(kFileBuffer);
    std::uint64_t length = 0;
    for (;;) {
      if (counters_.cancelled.load()) return false;
      const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file_);
      md5_.update(std::string_view(buffer.data(), n));
      length += n;
      if (n < buffer.size()) break;
    }
    if (std::ferror(file_) || std::fseek(file_, 0, SEEK_END) != 0) {
      failure_ = file_failure(platform::last_file_error());
      return false;
    }
    offset_ = length;
    return true;
  }

  void close_file() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
  }

  void finish_file() {
    std::FILE* file = file_;
    file_ = nullptr;
    if (file != nullptr && (std::fflush(file) != 0 || std::fclose(file) != 0)) {
      failure_ = file_failure(platform::last_file_error());
      return;
    }
    if (!verified()) {
      remove_partial_file(task_.path);
      failure_ = Failure{"文件校验失败", FailureKind::verification};
      return;
    }
    keep_validator(task_.path, std::nullopt);  // nothing left to resume
  }

  // The md5 decides when the record gives one; else the file must have the
  // record's size when it gives one, and the length the answer announced.
  bool verified() const {
    if (!task_.expected_md5.empty()) return same_md5(md5_.hex(), task_.expected_md5);
    const std::uint64_t length = counters_.downloaded.load();
    if (task_.expected_size > 0 && length != task_.expected_size) return false;
    const std::uint64_t total = counters_.total.load();
    return total == 0 || length == total;
  }

  DownloadOutcome outcome() const {
    DownloadOutcome out;
    out.generation = task_.generation;
    out.path = task_.path;
    if (counters_.cancelled.load() || woken_) {
      out.status = TransferStatus::cancelled;
    } else if (failure_) {
      out.status = TransferStatus::failed;
      out.error = failure_->text;
      out.kind = failure_->kind;
    } else {
      out.status = counters_.finished.load() ? TransferStatus::completed : TransferStatus::cancelled;
      if (out.status == TransferStatus::completed) out.length = counters_.downloaded.load();
    }
    return out;
  }

  // One request. False when the transfer is over (done, failed, cancelled);
  // true when the answer asked for a fresh start from zero.
  bool transfer_once() {
    init_curl_once();
    CURL* h = curl_easy_init();
    if (h == nullptr) {
      failure_ = Failure{for_url("builder error", url_)};
      return false;
    }
    handle_ = h;
    reset_answer();
    curl_slist* headers = nullptr;
    std::string range;
    std::string if_range;
    if (offset_ > 0) {
      range = "Range: bytes=" + std::to_string(offset_) + "-";
      headers = curl_slist_append(headers, range.c_str());
      if (validator_) {
        if_range = "If-Range: " + *validator_;
        headers = curl_slist_append(headers, if_range.c_str());
      }
    }
    set_request_basics(h, target_, manager_.limits().head);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReadSize);
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    const CURLcode code = curl_easy_perform(h);
    long redirects = 0;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
    curl_easy_cleanup(h);
    curl_slist_free_all(headers);
    handle_ = nullptr;
    return judge_result(code, redirects);
  }

  void reset_answer() {
    head_done_ = false;
    location_seen_ = false;
    content_range_.reset();
    etag_.reset();
    last_modified_.reset();
    plan_ = AnswerPlan{};
    timed_out_ = false;
    overran_ = false;
    file_error_.reset();
    attempt_start_ = Clock::now();
    last_bytes_at_ = attempt_start_;
    last_dlnow_ = 0;
  }

  bool judge_result(CURLcode code, long redirects) {
    if (counters_.cancelled.load() || woken_) return false;
    if (file_error_) {
      failure_ = file_failure(*file_error_);
      return false;
    }
    if (overran_) {
      print_line("[download] answer longer than " + std::to_string(*plan_.limit) + " bytes for url (" + url_ + ")");
      failure_ = Failure{"网络错误", FailureKind::network};
      return false;
    }
    if (head_done_) {
      switch (plan_.decision) {
        case AnswerDecision::refuse:
        case AnswerDecision::gone:
          print_line("[download] refused answer " + std::to_string(status_) + " for url (" + url_ + ")");
          failure_ =
              Failure{"网络错误", plan_.decision == AnswerDecision::gone ? FailureKind::gone : FailureKind::network};
          return false;
        case AnswerDecision::verify_as_is: counters_.finished.store(true); return false;
        case AnswerDecision::restart_from_zero: return open_empty();
        default: break;
      }
    }
    if (code == CURLE_OK) {
      counters_.finished.store(true);
      return false;
    }
    failure_ = Failure{request_failure_text(code, redirects, head_done_, url_), FailureKind::network};
    return false;
  }

  // The head of the final answer decides what happens to the body.
  bool on_head_end() {
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status_);
    const bool final_answer = is_final_answer(status_, location_seen_);
    location_seen_ = false;
    if (!final_answer) {
      content_range_.reset();
      etag_.reset();
      last_modified_.reset();
      return true;
    }
    head_done_ = true;
    curl_off_t length = -1;
    curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> announced;
    if (length >= 0) announced = static_cast<std::uint64_t>(length);
    std::optional<std::string_view> range;
    if (content_range_) range = *content_range_;
    const bool another_file = offset_ > 0 && validator_ && names_another_file(*validator_, etag_, last_modified_);
    plan_ = judge_answer(status_, offset_, range, announced, task_.expected_size, another_file);
    if (plan_.decision == AnswerDecision::write_from_zero) {
      if (!open_empty()) {
        file_error_ = platform::last_file_error();
        return false;
      }
    }
    const bool writes =
        plan_.decision == AnswerDecision::write_from_offset || plan_.decision == AnswerDecision::write_from_zero;
    if (writes && offset_ == 0) {
      // The first byte of the file comes now: a resume asks for this file's rest only.
      validator_ = kept_validator(etag_, last_modified_);
      keep_validator(task_.path, validator_);
    }
    if (plan_.decision == AnswerDecision::verify_as_is) {
      counters_.total.store(plan_.total);
      counters_.downloaded.store(offset_);
    }
    if (!writes) return false;  // nothing of this body is written
    counters_.total.store(plan_.total);
    counters_.downloaded.store(offset_);
    start_monitor();
    window_start_ = Clock::now();
    window_bytes_ = 0;
    return true;
  }

  void start_monitor() {
    if (monitor_started_) return;
    monitor_started_ = true;
    try {
      std::thread([state = active_->state, &manager = manager_, offset = offset_] {
        guarded("download", [&] { download_speed_monitor(state, manager, offset); });
      }).detach();
    } catch (const std::system_error&) {
      // No measurements: the transfer runs on its even share.
    }
  }

  // Holds the transfer once its window has taken its share. False when a
  // cancel woke it.
  bool throttle() {
    const std::uint64_t limit = active_->limit.load();
    if (limit == 0 || window_bytes_ < limit) return true;
    const auto elapsed = Clock::now() - window_start_;
    if (elapsed < kThrottleWindow && counters_.wake.receive_for(kThrottleWindow - elapsed)) {
      woken_ = true;
      return false;
    }
    // What the last read took beyond the share counts against the next
    // window, so the long-run rate is the share and not share + one read.
    const bool held = elapsed < kThrottleWindow;
    window_bytes_ = held ? std::min(window_bytes_ - limit, limit) : 0;
    window_start_ = Clock::now();
    return true;
  }

  std::size_t write_body(const char* data, std::size_t n) {
    if (counters_.cancelled.load() || !throttle() || counters_.cancelled.load()) return 0;
    const std::size_t wanted = n;
    const std::uint64_t written = counters_.downloaded.load();
    // Only the bytes up to the limit go into the file; past it the answer is
    // no file of the catalogue's, and the transfer ends.
    if (plan_.limit && written + n > *plan_.limit) {
      overran_ = true;
      n = written < *plan_.limit ? static_cast<std::size_t>(*plan_.limit - written) : 0;
    }
    if (n > 0 && std::fwrite(data, 1, n, file_) != n) {
      file_error_ = platform::last_file_error();
      return 0;
    }
    md5_.update(std::string_view(data, n));
    counters_.downloaded.fetch_add(n);
    window_bytes_ += n;
    return overran_ ? 0 : wanted;
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    if (header_line_is(line, "location:")) self->location_seen_ = true;
    if (header_line_is(line, "content-range:")) self->content_range_ = header_value(line, 14);
    if (header_line_is(line, "etag:")) self->etag_ = header_value(line, 5);
    if (header_line_is(line, "last-modified:")) self->last_modified_ = header_value(line, 14);
    if (ends_head(line)) return self->on_head_end() ? n : 0;
    return n;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    if (!self->head_done_) return size * count;  // the body of a redirect or interim answer
    return self->write_body(data, size * count);
  }

  // Called by libcurl about once a second, also while no byte arrives.
  static int on_progress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
    auto* self = static_cast<Transfer*>(user);
    if (self->counters_.cancelled.load()) return 1;
    if (self->file_removed()) return 1;
    const auto at = Clock::now();
    if (!self->head_done_) {
      if (at - self->attempt_start_ > self->manager_.limits().head) return self->timeout();
      return 0;
    }
    if (now != self->last_dlnow_) {
      self->last_dlnow_ = now;
      self->last_bytes_at_ = at;
    } else if (at - self->last_bytes_at_ > self->manager_.limits().read) {
      return self->timeout();
    }
    return 0;
  }

  int timeout() {
    timed_out_ = true;
    return 1;
  }

  // The file (or its folder) was deleted while it was written: the bytes
  // that follow would go nowhere, so the transfer ends as a failed write.
  bool file_removed() {
    if (file_ == nullptr || file_error_) return false;
    if (const int code = platform::removed_file_error(file_); code != 0) file_error_ = code;
    return file_error_.has_value();
  }

  DownloadManager& manager_;
  const DownloadTask& task_;
  std::shared_ptr<ActiveDownload> active_;
  DownloadCounters& counters_;
  std::string url_;     // as the parser writes it, for the texts
  std::string target_;  // what is requested
  std::FILE* file_ = nullptr;
  Md5Stream md5_;
  std::uint64_t offset_ = 0;
  std::optional<Failure> failure_;
  std::optional<std::string> validator_;  // what the partial file's first answer named
  bool monitor_started_ = false;
  bool woken_ = false;

  // One answer.
  CURL* handle_ = nullptr;
  bool head_done_ = false;
  bool location_seen_ = false;
  long status_ = 0;
  std::optional<std::string> content_range_;
  std::optional<std::string> etag_;
  std::optional<std::string> last_modified_;
  AnswerPlan plan_;
  bool timed_out_ = false;
  bool overran_ = false;  // the body went past the plan's limit
  std::optional<int> file_error_;
  Clock::time_point attempt_start_;
  Clock::time_point last_bytes_at_;
  curl_off_t last_dlnow_ = 0;
  Clock::time_point window_start_;
  std::uint64_t window_bytes_ = 0;
};

}  // namespace

// The file is closed as `transfer` goes, before the manager ends the worker.
DownloadOutcome run_transfer(DownloadManager& manager, const DownloadTask& task,
                             std::shared_ptr<ActiveDownload> active) {
  Transfer transfer(manager, task, std::move(active));
  return transfer.run();
}

void download_speed_monitor(std::shared_ptr<DownloadCounters> counters, DownloadManager& manager,
                            std::uint64_t starting_bytes) {
  std::uint64_t previous = starting_bytes;
  auto mark = Clock::now();
  for (;;) {
    if (counters->wake.receive_for(kMonitorPeriod)) return;
    if (counters->cancelled.load() || counters->finished.load() || counters->worker_ended.load()) return;
    const std::uint64_t current = counters->downloaded.load();
    const double seconds = std::chrono::duration<double>(Clock::now() - mark).count();
    double rate = seconds > 0 && current >= previous ? static_cast<double>(current - previous) / seconds : 0;
    constexpr double kMaxRate = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
    const std::uint64_t speed =
        rate >= kMaxRate ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(rate);
    counters->speed.store(speed);
    __extension__ typedef unsigned __int128 Wide;
    const Wide demand = static_cast<Wide>(speed) * 120 / 100;
    counters->demand.store(demand > std::numeric_limits<std::uint64_t>::max()
                               ? std::numeric_limits<std::uint64_t>::max()
                               : static_cast<std::uint64_t>(demand));
    manager.apply_speed_limit();
    mark = Clock::now();
    previous = current;
  }
}

}  // namespace vemora
