// Runs an outside tool for the side-by-side tests and hands back what it printed.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace vltest {

/// Standard output of a shell command; empty when it could not be started.
inline std::string runCommand(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
  return out;
}

}  // namespace vltest
