// What the writing commands say about their output: a folder that cannot take it, a disk that filled up.
#pragma once

#include <string>

namespace vlcli {

/// True when the folder of output exists and can take a new file; otherwise false with the reason
/// (in the system's words) in error. Checked before anything is read or written.
bool outputFolderWritable(const std::string& output, std::string& error);

/// The message for a write of output that failed with the library's text: a full disk or a lost
/// folder is told as such (the library's own text says only that a write failed), else the text.
std::string writeFailure(const std::string& output, const std::string& libraryText);

}  // namespace vlcli
