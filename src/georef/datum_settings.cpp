// The application's folder settings and its settings version.
#include <tiff60vl/georef.h>

const char* GetCurrentNVXVersion(void) { return "3.00"; }

const char* GetHelmDeckKey(const char*) { return nullptr; }

const char* SetHelmDeckKey(const char*, const char*) { return nullptr; }
