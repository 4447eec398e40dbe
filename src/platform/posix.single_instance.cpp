#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/single_instance.h"

namespace vemora::platform {

// The listening socket and its path.
struct InstanceOwner::State {
  State(int fd, std::string path) : fd(fd), path(std::move(path)) {}
  int fd;
  std::string path;
};

namespace {

constexpr int kReadTimeoutMs = 500;

std::string errno_text(const std::string& step) { return step + ": " + std::strerror(errno); }

// A folder only this user can enter: owned by the uid, no group or other bits.
bool is_private_dir(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

std::optional<uid_t> peer_uid(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  return cred.uid;
}

bool make_address(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int new_socket() { return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until end of stream, bounded in size and time so a silent peer
// cannot hold the main loop.
std::optional<std::string> read_bounded(int fd) {
  std::string text;
  char buffer[4096];
  while (text.size() < kMaxLaunchMessage) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, kReadTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

enum class Handover { done, nobody_listening, foreign_owner };

Handover try_hand_over(const std::string& path, const SecondLaunch& launch) {
  sockaddr_un addr{};
  if (!make_address(path, addr)) return Handover::nobody_listening;
  int fd = new_socket();
  if (fd < 0) return Handover::nobody_listening;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return Handover::nobody_listening;
  }
  auto uid = peer_uid(fd);
  if (!uid || *uid != getuid()) {
    close(fd);
    return Handover::foreign_owner;
  }
  write_all(fd, encode_launch(launch));
  shutdown(fd, SHUT_WR);
  // Waits for the owner to close, so it has read the message before we end.
  read_bounded(fd);
  close(fd);
  return Handover::done;
}

Result<int> listen_at(const std::string& path, bool& in_use) {
  in_use = false;
  sockaddr_un addr{};
  if (!make_address(path, addr)) return make_error("socket path too long: " + path);
  int fd = new_socket();
  if (fd < 0) return make_error(errno_text("socket"));
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 8) != 0) {
    in_use = errno == EADDRINUSE;
    auto error = make_error(errno_text("bind " + path));
    close(fd);
    return error;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// Serialises claims of one identifier: without it two launches that start
// together both see no listener, and the later one unlinks the socket the
// other has just bound, leaving two running instances.
class ClaimLock {
 public:
  explicit ClaimLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ClaimLock(const ClaimLock&) = delete;
  ClaimLock& operator=(const ClaimLock&) = delete;
  ~ClaimLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace

Result<std::string> instance_socket_dir() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && is_private_dir(runtime)) {
    return std::string(runtime);
  }
  std::string dir = "/tmp/vemora-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return make_error(errno_text("mkdir " + dir));
  // An existing folder of someone else (or a link) must not be trusted.
  if (!is_private_dir(dir)) return make_error("not a private folder of this user: " + dir);
  return dir;
}

Result<InstanceClaim> claim_single_instance(const std::string& identifier, const SecondLaunch& launch) {
  auto dir = instance_socket_dir();
  if (!dir) return make_error(dir.error());
  const std::string path = *dir + "/" + identifier + ".sock";
  ClaimLock lock(*dir + "/" + identifier + ".lock");
  if (!lock.held()) return make_error(errno_text("lock " + path));
  for (int attempt = 0; attempt < 3; ++attempt) {
    switch (try_hand_over(path, launch)) {
      case Handover::done: return InstanceClaim{HandedOver{}};
      case Handover::foreign_owner: return make_error("the single-instance socket belongs to another user: " + path);
      case Handover::nobody_listening: break;
    }
    // Nobody answers: a socket file left by a crashed run is stale.
    unlink(path.c_str());
    bool in_use = false;
    auto fd = listen_at(path, in_use);
    if (fd) return InstanceClaim{std::make_unique<InstanceOwner>(std::make_unique<InstanceOwner::State>(*fd, path))};
    if (!in_use) return make_error(fd.error());
    // Another launch bound it in between: hand over to that one.
  }
  return make_error("cannot claim the single-instance socket " + path);
}

InstanceOwner::InstanceOwner(std::unique_ptr<State> state) : state_(std::move(state)) {}

InstanceOwner::~InstanceOwner() {
  close(state_->fd);
  unlink(state_->path.c_str());
}

int InstanceOwner::fd() const { return state_->fd; }

std::optional<SecondLaunch> InstanceOwner::accept_second_launch() {
  int client = accept4(state_->fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return std::nullopt;
  std::optional<SecondLaunch> launch;
  auto uid = peer_uid(client);
  if (uid && *uid == getuid()) launch = decode_launch(read_bounded(client));
  close(client);
  return launch;
}

}  // namespace vemora::platform
