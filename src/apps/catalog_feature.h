// A chart's catalogue feature as a JSON value, for the writer that looks into it before it goes out.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vl {

/// catalogFeature's feature before it is serialised.
nlohmann::json catalogFeatureValue(const std::string& path);

/// How catalogue text treats bytes that are not UTF-8 (file names may hold them): they become U+FFFD
/// instead of making the serialisation throw.
constexpr auto kCatalogNotUtf8 = nlohmann::json::error_handler_t::replace;

}  // namespace vl
