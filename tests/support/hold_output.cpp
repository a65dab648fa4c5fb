// qv_hold_output TERMINAL on|off: holds (on) or lets go (off) the output of a terminal, as a
// device that has stopped draining its USB endpoint holds a driver's writes. The terminal keeps
// what the program writes to it from then on, and its writes stay pending, until it is let go;
// the hold survives the program's opens and its line settings (tcflow TCOOFF, not the XON/XOFF
// flow control that an open turns off). For the Windows stage, where a wine COM port is a
// pseudo-terminal (its slave, or a link to it).

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[2], "on") != 0 && std::strcmp(argv[2], "off") != 0)) {
    std::fprintf(stderr, "usage: qv_hold_output TERMINAL on|off\n");
    return 2;
  }
  int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || ::tcflow(fd, std::strcmp(argv[2], "on") == 0 ? TCOOFF : TCOON) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  ::close(fd);
  return 0;
}
