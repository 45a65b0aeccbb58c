// Splitting a chart file's path into the name and extension texts of its header.
#include <tiff60vl/import.h>

#include <cstring>
#include <string_view>

namespace {

struct FileParts {
  std::string_view file;
  std::string_view name;
  std::string_view extension;
};

// Paths from either platform are split at their last '/' or '\'; the name ends at the file part's first '.'.
FileParts splitPath(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  FileParts parts;
  parts.file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = parts.file.find('.');
  parts.name = dot == std::string_view::npos ? parts.file : parts.file.substr(0, dot);
  parts.extension = dot == std::string_view::npos ? std::string_view{} : parts.file.substr(dot + 1);
  return parts;
}

}  // namespace

int ParseFileName(std::string& path, std::string& name, std::string& extension) {
  if (path.empty()) return 0;
  const FileParts parts = splitPath(path);
  name.assign(parts.name);
  extension.assign(parts.extension);
  return static_cast<int>(parts.file.size());
}

int ParseFileName2(std::string& path, char* name, char* extension) {
  if (path.empty()) return 0;
  const FileParts parts = splitPath(path);
  // A name without a dot has an empty extension view with no data behind it: copy nothing then.
  const auto copy = [](char* to, std::string_view text) {
    if (to == nullptr) return;
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    to[text.size()] = '\0';
  };
  copy(name, parts.name);
  copy(extension, parts.extension);
  return static_cast<int>(parts.file.size());
}
