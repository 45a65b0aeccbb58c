// Settings text: lookup through inih, and a line editor that reads lines exactly as inih does.
#include "platform/settings_text.h"

#include <ini.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vl {

namespace {

// inih (as packaged) keeps section names in a 50-byte buffer and parses lines of up to
// 199 bytes; the editor mirrors both so that what it writes is what the reader sees.
constexpr std::size_t kMaxSectionName = 49;
constexpr std::string_view kRegistryRoot = "SOFTWARE\\";

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}

// Position of the first of chars, or of an inline comment mark after a blank, or npos.
std::size_t findCharsOrComment(std::string_view s, std::string_view chars) {
  bool wasSpace = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (chars.find(s[i]) != std::string_view::npos) return i;
    if (wasSpace && s[i] == ';') return i;
    wasSpace = isBlank(s[i]);
  }
  return std::string_view::npos;
}

// --- reading through inih --------------------------------------------------------

struct LineSource {
  std::string_view rest;
};

// Hands inih one physical line at a time; a line too long for its buffer is handed over
// empty, so that it is skipped whole instead of read in pieces.
char* readLine(char* buffer, int size, void* stream) {
  auto* source = static_cast<LineSource*>(stream);
  if (source->rest.empty() || size < 2) return nullptr;
  std::size_t end = source->rest.find('\n');
  std::string_view line = source->rest.substr(0, end);
  source->rest.remove_prefix(end == std::string_view::npos ? source->rest.size() : end + 1);
  if (line.size() > static_cast<std::size_t>(size) - 1) line = {};
  if (!line.empty()) std::memcpy(buffer, line.data(), line.size());
  buffer[line.size()] = '\0';
  return buffer;
}

struct Query {
  std::string_view section;
  std::string_view name;
  std::optional<std::string> found;
};

int onValue(void* user, const char* section, const char* name, const char* value) {
  auto* query = static_cast<Query*>(user);
  if (!query->found && equalNoCase(settingsSectionName(section), query->section) && equalNoCase(name, query->name))
    query->found.emplace(value);
  return 1;
}

// --- the same lines, classified for editing ----------------------------------------

enum class LineKind { Other, Section, Value, Continuation };

struct Line {
  std::size_t begin = 0;   // offset of the line in the text
  std::size_t length = 0;  // without its line feed
  LineKind kind = LineKind::Other;
  std::string section;  // the section the line belongs to (a header names its own)
  std::string name;     // of a value line
  bool indented = false;
};

std::vector<Line> classify(std::string_view text) {
  std::vector<Line> lines;
  std::string section;
  bool havePrevName = false;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = std::min(text.find('\n', pos), text.size());
    Line line;
    line.begin = pos;
    line.length = end - pos;
    pos = end + 1;

    std::string_view raw = text.substr(line.begin, line.length);
    if (raw.size() > kSettingsMaxLine) raw = {};
    raw = raw.substr(0, raw.find('\0'));
    if (lines.empty() && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    std::string_view start = trimLeft(trimRight(raw));
    line.indented = start.size() < trimRight(raw).size() || raw.data() != text.data() + line.begin;

    if (start.empty() || start.front() == ';' || start.front() == '#') {
      // comment or blank
    } else if (havePrevName && line.indented) {
      line.kind = LineKind::Continuation;
    } else if (start.front() == '[') {
      std::size_t close = findCharsOrComment(start.substr(1), "]");
      if (close != std::string_view::npos && start[1 + close] == ']') {
        section.assign(start.substr(1, std::min(close, kMaxSectionName)));
        havePrevName = false;
        line.kind = LineKind::Section;
      }
    } else {
      std::size_t delimiter = findCharsOrComment(start, "=:");
      if (delimiter != std::string_view::npos && (start[delimiter] == '=' || start[delimiter] == ':')) {
        line.kind = LineKind::Value;
        line.name.assign(trimRight(start.substr(0, delimiter)));
        havePrevName = !line.name.empty();
      }
    }
    line.section = section;
    lines.push_back(std::move(line));
  }
  return lines;
}

bool storable(std::string_view section, std::string_view name, std::string_view value) {
  auto hasBreak = [](std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; };
  if (section.empty() || section.size() > kMaxSectionName || hasBreak(section) ||
      findCharsOrComment(section, "]") != std::string_view::npos)
    return false;
  if (name.empty() || hasBreak(name) || trimLeft(trimRight(name)).size() != name.size() || name.front() == '[' ||
      name.front() == ';' || name.front() == '#' || findCharsOrComment(name, "=:") != std::string_view::npos)
    return false;
  if (hasBreak(value) || trimLeft(trimRight(value)).size() != value.size() ||
      findCharsOrComment(" " + std::string(value), "") != std::string_view::npos)
    return false;
  return true;
}

}  // namespace

std::string_view settingsSectionName(std::string_view keyPath) {
  if (keyPath.size() >= kRegistryRoot.size() && equalNoCase(keyPath.substr(0, kRegistryRoot.size()), kRegistryRoot))
    keyPath.remove_prefix(kRegistryRoot.size());
  return keyPath;
}

std::optional<std::string> settingsLookup(std::string_view text, std::string_view section, std::string_view name) {
  Query query{settingsSectionName(section), name, std::nullopt};
  LineSource source{text};
  ini_parse_stream(readLine, &source, onValue, &query);
  return query.found;
}

std::optional<std::string> settingsEdit(std::string_view text, std::string_view section, std::string_view name,
                                        std::string_view value) {
  // A new header names the section without its root, unless reading would then strip a second one.
  std::string_view header = settingsSectionName(section);
  if (settingsSectionName(header).size() != header.size()) header = section;
  section = settingsSectionName(section);
  if (!storable(header, name, value)) return std::nullopt;
  std::string entry = std::string(name) + " = " + std::string(value);

  std::vector<Line> lines = classify(text);
  bool crlf = !lines.empty() && lines.front().length > 0 && text[lines.front().length - 1] == '\r' &&
              lines.front().begin + lines.front().length < text.size();
  std::string newline = crlf ? "\r\n" : "\n";
  std::size_t endMark = crlf ? 1 : 0;
  if (entry.size() + endMark > kSettingsMaxLine || header.size() + 2 + endMark > kSettingsMaxLine) return std::nullopt;
  auto inSection = [&](const Line& l) { return equalNoCase(settingsSectionName(l.section), section); };

  auto existing = std::find_if(lines.begin(), lines.end(), [&](const Line& l) {
    return l.kind == LineKind::Value && inSection(l) && equalNoCase(l.name, name);
  });
  if (existing != lines.end()) {
    // The value keeps the name as the file spells it, as the registry keeps a value's name.
    entry = existing->name + " = " + std::string(value);
    if (entry.size() + endMark > kSettingsMaxLine) return std::nullopt;
    std::size_t length = existing->length;
    if (length > 0 && text[existing->begin + length - 1] == '\r') --length;
    std::string out(text);
    out.replace(existing->begin, length, entry);
    return out;
  }

  auto headerLine = std::find_if(lines.begin(), lines.end(),
                                 [&](const Line& l) { return l.kind == LineKind::Section && inSection(l); });
  if (headerLine == lines.end()) {
    std::string out(text);
    // Ending an unterminated last line with a bare line feed keeps its length, which is what
    // the reader's line limit counts; a carriage return could push it past the limit.
    if (!out.empty() && out.back() != '\n') out += '\n';
    if (!out.empty()) out += newline;
    out += "[" + std::string(header) + "]" + newline + entry + newline;
    return out;
  }

  // After the section's last value (or its header), so that no other line changes meaning.
  auto last = headerLine;
  auto next = headerLine + 1;
  for (; next != lines.end() && next->kind != LineKind::Section; ++next)
    if (next->kind == LineKind::Value || next->kind == LineKind::Continuation) last = next;
  std::size_t cut = last->begin + last->length;
  std::string out(text.substr(0, cut));
  out += '\n';  // ends the line as before, or the unterminated last line without changing its length
  out += entry + newline;
  std::size_t rest = std::min(cut + 1, text.size());
  if (next != lines.end() && next->indented) {
    // A blank-led header behind a value would read as that value's continuation.
    std::size_t lead = next->begin;
    while (lead < text.size() && text[lead] != '\n' && isBlank(text[lead])) ++lead;
    out.append(text.substr(rest, next->begin - rest));
    out.append(text.substr(lead));
  } else {
    out.append(text.substr(rest));
  }
  return out;
}

}  // namespace vl
