// A chart header as a JSON object: one typed member per field.
#pragma once

#include <tiff60vl/tiff60vl.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace vlcli {

/// Every field the header's version has, by its name (docs/cli.md, "header"): numbers as numbers,
/// texts as text, four-character codes as their text, reference points and navigation boundaries as
/// lists of points, other blocks true when present; a field without a value is null. size is the
/// header block's size in bytes: blocks that do not lie inside it read as null.
nlohmann::ordered_json headerFields(VelmoraPrivHeaders* header, uint32_t size);

/// A header text as UTF-8. Headers store texts in single-byte code pages, and JSON output throws on
/// bytes that are not UTF-8: bytes above 127 are taken as Latin-1 (each byte one character, nothing lost).
std::string latin1ToUtf8(std::string_view text);

/// A four-character code as chart headers store it, most significant byte first, NULs dropped;
/// empty when the value is not such a code (a small number).
std::string fourCharacterCode(uint32_t code);

}  // namespace vlcli
