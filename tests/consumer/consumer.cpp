// A program outside the tree that uses the installed library through its umbrella header.
#include <tiff60vl/apps_catalog.h>
#include <tiff60vl/tiff60vl.h>

#include <cstdio>
#include <cstring>
#include <string>

int main() {
  const char* version = Get_Rastelle_Version_String();
  std::printf("%s\n", GetVL_TIFFVersion());
  // The application family is callable from outside, without the tool: an empty catalogue is its head and tail.
  if (vl::catalogText({}) != std::string(vl::catalogHead()) + vl::catalogTail()) return 1;
  return std::strcmp(version, "Rastelle:2.0") == 0 ? 0 : 1;
}
