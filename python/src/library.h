// What every part of the module shares: failures as Python exceptions, calls into the library
// with the GIL released, JSON values as Python objects.
#pragma once

#include <tiff60vl/apps_catalog.h>
#include <tiff60vl/apps_chart.h>
#include <tiff60vl/apps_json.h>
#include <tiff60vl/tiff60vl.h>

#include <pybind11/pybind11.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace vlpy {

namespace py = pybind11;

/// The exception classes of tiff60vl._errors, by what failed.
enum class ErrorKind { kError, kOpen, kNotAChart, kNoGeoreference, kWrite, kQar };

/// A failure on its way to Python: the library's error text and the file it concerns.
struct Failure : std::exception {
  ErrorKind kind;
  std::string text, path;
  int32_t systemError = 0;  ///< the library's number of the system error behind a failed open (2, 3, 5, ...)
  Failure(ErrorKind k, std::string t, std::string p, int32_t system = 0)
      : kind(k), text(std::move(t)), path(std::move(p)), systemError(system) {}
  const char* what() const noexcept override { return text.c_str(); }
};

/// Runs f with the GIL released: the library is safe to call from several threads for different
/// files (its failure state is the thread's own), so Python threads run side by side.
template <class F>
auto callLibrary(F&& f) {
  py::gil_scoped_release noGil;
  return f();
}

py::object toPython(const nlohmann::json& value);

void initLibrary(py::module_& m);
void initChart(py::module_& m);
void initSave(py::module_& m);

}  // namespace vlpy
