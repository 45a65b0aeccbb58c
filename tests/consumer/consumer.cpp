// A program outside the tree that uses the installed library through its umbrella header.
#include <tiff60vl/tiff60vl.h>

#include <cstdio>
#include <cstring>

int main() {
  const char* version = Get_Rastelle_Version_String();
  std::printf("%s\n", GetVL_TIFFVersion());
  return std::strcmp(version, "Rastelle:2.0") == 0 ? 0 : 1;
}
