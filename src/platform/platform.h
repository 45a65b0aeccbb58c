// Operating-system services of the library: settings file, default folders, message box, last OS error, paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

// --- settings file (stands in for the application's registry key) ----------
//
// The file is $TIFF60VL_SETTINGS, else $XDG_CONFIG_HOME/tiff60vl/settings.ini, else
// ~/.config/tiff60vl/settings.ini, looked up again on every call. A section is a registry
// key path; a leading "SOFTWARE\" is dropped, so "SOFTWARE\VELMORA\HELMDECK\5\DIRECTORIES"
// and "VELMORA\HELMDECK\5\DIRECTORIES" name the same section. Section and value names
// compare without regard to case, as the registry does.

/// The settings file path, or empty when neither the variables nor a home folder give one.
std::string settingsFilePath();

/// The value, or nullopt when the file, the section or the value does not exist.
/// Never creates anything.
std::optional<std::string> settingsGet(std::string_view section, std::string_view name);

/// Writes the value, creating file, section and value as needed. The file is replaced
/// atomically (a temporary file beside it, then a rename), so a failure leaves the old
/// file as it was. False when the value cannot be stored: a name or value with a line
/// break or NUL, a line too long for the reader, or any file-system failure.
bool settingsSet(std::string_view section, std::string_view name, std::string_view value);

// --- default folders, created (mode 0700) on first use ----------------------

/// $XDG_CACHE_HOME/tiff60vl, else ~/.cache/tiff60vl; empty when it cannot be had.
std::string cacheFolder();
/// $XDG_STATE_HOME/tiff60vl, else ~/.local/state/tiff60vl; empty when it cannot be had.
std::string stateFolder();

// --- message box --------------------------------------------------------------

/// Message box style bits and answers, the values of the original platform's message box.
inline constexpr uint32_t kMessageBoxOk = 0x00;
inline constexpr uint32_t kMessageBoxIconError = 0x10;
inline constexpr uint32_t kMessageBoxIconWarning = 0x30;
inline constexpr uint32_t kMessageBoxIconInformation = 0x40;
inline constexpr int32_t kMessageBoxAnswerOk = 1;

/// Shows text through the caller's message box routine (SetMessageBoxRoutine) and returns
/// the routine's answer. Without a routine the text goes to the log file and standard
/// error, and the answer is OK (1).
int32_t showMessageBox(const char* text, uint32_t style);

// --- last operating-system error, in the original platform's numbers -----------

/// The calling thread's last OS error in the Windows numbering (2 file not found, 3 path not found,
/// 5 access denied, ...) that the error translation and texts rely on: the error the library recorded
/// when a call of it last failed on this thread. errno after that (a clean-up's, a message box's) does
/// not change it.
int32_t lastOsError();
/// Records Windows error number code as the thread's last OS error.
void recordOsError(int32_t code);
/// Records errno value err as the thread's last OS error.
void setLastOsErrorFromErrno(int err);

// --- paths ----------------------------------------------------------------------

/// Index of the last '/' or '\' in path, or npos: where the original split at its last
/// backslash, paths from either world split here.
std::size_t lastPathSeparator(std::string_view path);

/// The extension of path's file part (after its last '.', without it), or empty.
std::string_view pathExtension(std::string_view path);

/// path with its file part's extension (from the last '.') replaced by extension, which carries its own dot.
std::string withExtension(std::string_view path, std::string_view extension);

}  // namespace vl
