// The settings file as text: looking a value up and editing one line, without touching the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vl {

/// Longest line the INI reader takes in whole; longer lines are skipped, never read cut.
inline constexpr std::size_t kSettingsMaxLine = 199;

/// The section as the file names it: a leading "SOFTWARE\" (any case) dropped.
std::string_view settingsSectionName(std::string_view keyPath);

/// The first value called name in a section called section (both without regard to case).
std::optional<std::string> settingsLookup(std::string_view text, std::string_view section, std::string_view name);

/// text with the value set: the first such value replaced in place, else added at the end
/// of the first such section, else in a new section at the end. Every other line is kept
/// byte for byte. nullopt when the value cannot be stored so that settingsLookup reads it
/// back unchanged (line breaks, NUL, leading or trailing blanks, comment marks, delimiters
/// in the name, or a line longer than kSettingsMaxLine).
std::optional<std::string> settingsEdit(std::string_view text, std::string_view section, std::string_view name,
                                        std::string_view value);

}  // namespace vl
