// The user's base folders (XDG) and folder creation, shared by the settings file and the default folders.
#pragma once

#include <string>

namespace vl {

/// $variable when it holds an absolute path, else $HOME/underHome (the password entry's
/// home when HOME is unset); empty when there is no home either.
std::string xdgBaseFolder(const char* variable, const char* underHome);

/// Creates path and its missing parents (mode 0700, as base folders are made); true when
/// path is a folder afterwards.
bool makeFolders(const std::string& path);

}  // namespace vl
