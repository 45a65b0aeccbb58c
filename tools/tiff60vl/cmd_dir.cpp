// tiff60vl dir: the raw directory dump of one directory of a TIFF file.
#include "cli.h"

#include <tiff60vl/tiff60vl.h>

#include <memory>
#include <string>
#include <vector>

namespace vlcli {
namespace {

std::string unixLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

void setupDir(CLI::App& app, Context& ctx) {
  auto* cmd = app.add_subcommand("dir", "Print the raw TIFF directory dump of a file");
  struct Args {
    std::string path;
    int index = 0;
    int mode = 0;
  };
  auto args = std::make_shared<Args>();
  cmd->add_option("FILE", args->path, "TIFF file")->required();
  cmd->add_option("--index", args->index, "Directory, counted from 0 (1 also prints the byte order)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  cmd->add_option("--mode", args->mode, "0 values, 2 raw and interpreted values with tag numbers")
      ->check(CLI::IsMember({0, 2}))
      ->capture_default_str();
  cmd->callback([&ctx, args] {
    std::string text;
    try {
      CMappedFile file(args->path.c_str(), MappdFileReadShared);
      uint32_t size = 0;
      const uint8_t* bytes = file.GetMappedAddr(size);
      // The dump cuts at the buffer's end: grow until it fits.
      for (size_t capacity = size_t{1} << 20;; capacity *= 4) {
        std::vector<char> buffer(capacity, '\0');
        const int rc = PrintTifHdr(bytes, size, args->index, args->mode, 0, buffer.data(), capacity, 0x4949);
        text.assign(buffer.data());
        if (rc != 0) return ctx.fail(args->path + ":" + unixLineEnds(text));
        if (text.size() + 1 < capacity || capacity >= (size_t{1} << 28)) break;
      }
    } catch (const sMapdFileException& e) {
      return ctx.fail(args->path + ": " + (e.message != nullptr ? e.message : "cannot be opened"));
    }
    text = unixLineEnds(text);
    if (ctx.json)
      ctx.out << nlohmann::json{{"file", args->path}, {"index", args->index}, {"mode", args->mode}, {"dump", text}}
                     .dump(2)
              << "\n";
    else
      ctx.out << text;
  });
}

}  // namespace
TIFF60VL_CLI_COMMAND(dir, setupDir);
}  // namespace vlcli
