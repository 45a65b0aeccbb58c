// Runs an outside tool for the side-by-side tests and hands back what it printed.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace vltest {

/// Standard output of a shell command; empty when it could not be started. status, when given, receives
/// the command's wait status (-1 when it could not be started).
inline std::string runCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (status) *status = -1;
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int rc = ::pclose(pipe);
  if (status) *status = rc;
  return out;
}

/// The numbers a tool printed, in order, separated by white space; reading stops at the first word that is none.
inline std::vector<double> numbersIn(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

}  // namespace vltest
