// --bigtiff, --quality, --level and --predictor of the commands that write images.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace vlcli {

struct EncoderArgs {
  std::string bigtiff = "if-needed";
  int quality = 0;  // 0: not given
  int level = 0;
  std::string predictor;  // empty: not given
};

/// Adds the options; `jpeg` adds --quality too.
void addEncoderOptions(CLI::App& cmd, EncoderArgs& args, bool jpeg);

/// The options for a write of `compression` (the option's name) in force on this thread while the object
/// lives. error() is the message of a setting that does not suit that compression (nothing is then set).
class AppliedEncoderOptions {
 public:
  AppliedEncoderOptions(const EncoderArgs& args, const std::string& compression);
  ~AppliedEncoderOptions();
  AppliedEncoderOptions(const AppliedEncoderOptions&) = delete;
  AppliedEncoderOptions& operator=(const AppliedEncoderOptions&) = delete;
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  bool set_ = false;
};

}  // namespace vlcli
