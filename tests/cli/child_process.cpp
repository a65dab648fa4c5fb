/*
 * Runs programs as child processes for the CLI tests. RunChild forks, redirects the child's
 * standard streams to pipes or to a pseudo-terminal, and feeds it input. It then polls stdout and
 * stderr every 10 ms until both close, while enforcing the time limit and any requested interrupt,
 * and finally reaps the child and maps its status. BackgroundProcess starts a program whose output
 * goes to files; Running reaps it without blocking and keeps its status for Wait, and Stop ends it
 * with SIGINT. FirstLineOf polls a file, such as that background output, until a whole line
 * appears.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv::test {
namespace {

// The monotonic clock keeps time limits unaffected by changes to the wall clock.
int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Moves what is readable on fd into text; false at end of input.
bool Drain(int fd, std::string& text) {
  char buffer[4096];
  // Reading loops until the descriptor is empty, so one wake-up from poll drains everything
  // buffered.
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN from a non-blocking descriptor means it is empty for now but still open.
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // end of file, or EIO: the terminal's last user has gone
  }
}

// Without O_NONBLOCK, Drain's last read would block instead of returning EAGAIN.
void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

ChildResult RunChild(const ChildOptions& options) {
  ChildResult result;
  int out_pipe[2];
  int err_pipe[2] = {-1, -1};
  int in_pipe[2] = {-1, -1};
  int master = -1;
  int slave = -1;
  // On setup failure the default result comes back: exit_code -1 and no output.
  if (::pipe(out_pipe) != 0) return result;
  if (options.terminal) {
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
  } else if (::pipe(err_pipe) != 0 || ::pipe(in_pipe) != 0) {
    return result;
  }

  // The start is taken before fork, so wall_ms and the limits include the child's startup.
  int64_t start = NowMs();
  pid_t pid = ::fork();
  if (pid == 0) {
    // setsid gives the child a new session, which TIOCSCTTY needs to make the slave its
    // controlling terminal.
    if (options.terminal) {
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, 0);
      ::dup2(slave, 2);
    } else {
      ::dup2(in_pipe[0], 0);
      ::dup2(err_pipe[1], 2);
    }
    ::dup2(out_pipe[1], 1);
    // The originals of the pipe ends are closed too; otherwise the child would keep their write
    // ends open.
    for (int fd = 3; fd < 256; ++fd)
      ::close(fd);
    // A directory that cannot be entered exits with 126, and a failed execv with 127; execv does
    // no PATH search, so args[0] must be a path.
    if (!options.working_dir.empty() && ::chdir(options.working_dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (const auto& a : options.args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  ::close(out_pipe[1]);
  // In terminal mode, stderr and the echo of typed input both arrive on the pty master.
  int err_fd = options.terminal ? master : err_pipe[0];
  if (options.terminal) {
    ::close(slave);
  } else {
    ::close(err_pipe[1]);
    ::close(in_pipe[0]);
    // The input is written whole before reading starts, then the pipe is closed, so the child sees
    // end of input after the text.
    if (!options.input.empty()) {
      (void)!::write(in_pipe[1], options.input.data(), options.input.size());
    }
    ::close(in_pipe[1]);
  }
  SetNonBlocking(out_pipe[0]);
  SetNonBlocking(err_fd);

  bool out_open = true;
  bool err_open = true;
  // typed starts true when there is nothing to type on a terminal.
  bool typed = !options.terminal || options.input.empty();
  // interrupted starts true when no interrupt is asked for, so the check below never fires.
  bool interrupted = options.interrupt_after_ms < 0 && !options.interrupt_when;
  while (out_open || err_open) {
    int64_t now = NowMs() - start;
    // On a timeout the child is killed and reading stops, so after reaping, exit_code is 128 + 9 =
    // 137.
    if (now > options.time_limit_ms) {
      ::kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    // interrupt_when, when set, replaces the delay; either way the signal goes out once.
    if (!interrupted &&
        (options.interrupt_when ? options.interrupt_when() : now >= options.interrupt_after_ms)) {
      ::kill(pid, options.interrupt_signal);
      interrupted = true;
    }
    // A closed stream asks for no events, yet poll still waits up to 10 ms, which sets the pace of
    // the interrupt and time-limit checks.
    pollfd fds[2] = {{out_pipe[0], static_cast<short>(out_open ? POLLIN : 0), 0},
                     {err_fd, static_cast<short>(err_open ? POLLIN : 0), 0}};
    ::poll(fds, 2, 10);
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP)))
      out_open = Drain(out_pipe[0], result.out);
    // Once the slave side is gone the master reports POLLERR and reads fail with EIO, which Drain
    // treats as the end.
    if (err_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      err_open = Drain(err_fd, result.err);
    }
    // Type the answer once the question is on the terminal.
    if (!typed && !result.err.empty()) {
      (void)!::write(master, options.input.data(), options.input.size());
      typed = true;
    }
  }
  int status = 0;
  // waitpid is retried when a signal interrupts it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.wall_ms = NowMs() - start;
  ::close(out_pipe[0]);
  ::close(err_fd);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  // For example, a SIGINT (2) ending gives 130.
  if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  return result;
}

bool BackgroundProcess::Start(const std::vector<std::string>& args, const std::string& out_file,
                              const std::string& err_file, const std::string& working_dir) {
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The files are truncated, and stdin is /dev/null so the program never waits on the test for
    // input.
    int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = ::open("/dev/null", O_RDONLY);
    // If any of the three cannot be opened, the child exits with 126.
    if (out < 0 || err < 0 || in < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (int fd = 3; fd < 256; ++fd)
      ::close(fd);
    if (!working_dir.empty() && ::chdir(working_dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  pid_ = pid;
  // Resetting status_ keeps a previous run's status from being returned by Wait.
  status_ = -1;
  return true;
}

int BackgroundProcess::Stop() {
  // This also returns -1 after Running has already reaped the program.
  if (pid_ < 0) return -1;
  ::kill(pid_, SIGINT);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // A program that catches SIGINT and exits 0 gives 0; one that SIGINT kills gives 130.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool BackgroundProcess::Signal(int signal) {
  return pid_ >= 0 && ::kill(pid_, signal) == 0;
}

bool BackgroundProcess::Running() {
  if (pid_ < 0) return false;
  int status = 0;
  pid_t ended = ::waitpid(pid_, &status, WNOHANG);
  // WNOHANG yields 0 while the child runs; any result other than pid_, -1 included, counts as
  // still running.
  if (ended != pid_) return true;
  pid_ = -1;
  // The status is kept so Wait can return it after Running has reaped the child.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

// Wait polls every 5 ms; on timeout it kills and reaps the program and returns -1 rather than 137.
int BackgroundProcess::Wait(int64_t time_limit_ms) {
  int64_t end = NowMs() + time_limit_ms;
  while (Running()) {
    if (NowMs() > end) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
      return -1;
    }
    ::usleep(5000);
  }
  return status_;
}

// Each 5 ms pass reopens the file and rereads it whole; text without a '\n' is never returned.
std::string FirstLineOf(const std::string& path, int64_t time_limit_ms) {
  int64_t end = NowMs() + time_limit_ms;
  while (NowMs() < end) {
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
      char buffer[512];
      ssize_t n;
      while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
      ::close(fd);
    }
    if (size_t nl = text.find('\n'); nl != std::string::npos) return text.substr(0, nl);
    ::usleep(5000);
  }
  return {};
}

}  // namespace qv::test
