// Entry point of the tiff60vl command-line tool.
#include "cli.h"
#include "memory_reserve.h"
#include "write_signals.h"

#include <iostream>

int main(int argc, char** argv) {
  // The conversions stream standard input line by line; unsynchronised streams buffer it.
  std::ios::sync_with_stdio(false);
  vlcli::installWriteSignalHandling();
  vlcli::installMemoryReserve();
  std::vector<std::string> args(argv, argv + argc);
  return vlcli::run(args, std::cout, std::cerr, std::cin);
}
