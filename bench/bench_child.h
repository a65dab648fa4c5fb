#pragma once

// What the benchmarks that run the programs of this build tree share: a child process whose
// stderr is read line by line, each line with the moment it was read, and where the programs are.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A child process (quorvane-devsim, the line) with its stdout thrown away; when asked, the bench
// reads its stderr line by line, each line with the moment it was read.
class Child {
 public:
  explicit Child(std::vector<std::string> args, bool read_stderr = true) {
    int pipe_fds[2] = {-1, -1};
    if (read_stderr && ::pipe(pipe_fds) != 0) return;
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (read_stderr) {
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
      posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    }
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (read_stderr) ::close(pipe_fds[1]);
    fd_ = pipe_fds[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGINT);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  bool Running() const { return pid_ > 0; }
  void Signal(int signal) { ::kill(pid_, signal); }

  // Waits up to limit_ms for a line that holds `text`; the moment that line was read. The lines
  // before it are passed over.
  std::optional<Clock::time_point> WaitFor(const std::string& text, int64_t limit_ms) {
    auto end = Clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
      while (!lines_.empty()) {
        auto [line, at] = lines_.front();
        lines_.pop_front();
        if (line.find(text) != std::string::npos) return at;
      }
      if (Clock::now() >= end || !Read(end)) return std::nullopt;
    }
  }
  // Reads and forgets every line written so far.
  void Drain() {
    while (Read(Clock::now())) {
    }
    lines_.clear();
  }

 private:
  // Reads what has come by `until`; false when nothing has.
  bool Read(Clock::time_point until) {
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, wait.count()))) <= 0) return false;
    char buffer[4096];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    auto now = Clock::now();
    partial_.append(buffer, static_cast<size_t>(n));
    for (size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
      lines_.emplace_back(partial_.substr(0, nl), now);
      partial_.erase(0, nl + 1);
    }
    return true;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string partial_;
  std::deque<std::pair<std::string, Clock::time_point>> lines_;
};

// A program of this build tree, found from this benchmark's place in it.
inline std::filesystem::path BuiltProgram(const char* folder, const char* name) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return self.parent_path().parent_path() / "src" / "apps" / folder / name;
}

}  // namespace bench
