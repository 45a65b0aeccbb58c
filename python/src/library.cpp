// Failures, the message-box hook and the catalogue for the Python module.
#include "library.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstring>
#include <sstream>
#include <vector>

namespace vlpy {

// Converts recursively, so {"a": [1, null]} becomes a dict holding a list of 1 and None. Python
// objects are created at each level, so the caller must hold the GIL; _header_from_stored
// therefore calls it on what callLibrary returns, not inside it.
py::object toPython(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return py::none();
    case nlohmann::json::value_t::boolean: return py::bool_(value.get<bool>());
    case nlohmann::json::value_t::number_integer: return py::int_(value.get<int64_t>());
    // Kept apart from the signed case because 18446744073709551615 fits uint64_t but would turn
    // into -1 if read as int64_t.
    case nlohmann::json::value_t::number_unsigned: return py::int_(value.get<uint64_t>());
    case nlohmann::json::value_t::number_float: return py::float_(value.get<double>());
    case nlohmann::json::value_t::string: return py::str(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      py::list list;
      for (const auto& item : value) list.append(toPython(item));
      return list;
    }
    case nlohmann::json::value_t::object: {
      py::dict dict;
      for (const auto& [key, item] : value.items()) dict[py::str(key)] = toPython(item);
      return dict;
    }
    // Binary and discarded values, which have no case of their own, become None.
    default: return py::none();
  }
}

namespace {

// The names are looked up as attributes of tiff60vl._errors by the exception translator, so they
// must match the classes there; kError takes the default.
const char* className(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kOpen: return "OpenError";
    case ErrorKind::kNotAChart: return "NotAChartError";
    case ErrorKind::kNoGeoreference: return "NoGeoreferenceError";
    case ErrorKind::kWrite: return "WriteError";
    case ErrorKind::kQar: return "QarError";
    default: return "Error";
  }
}

// The Python callable that asked for the library's message boxes, or none. Kept for the life of
// the process: the library may show a box while the interpreter shuts down.
py::object* g_messageHandler = new py::object();
TIFFMessageBoxRoutine g_previousRoutine = nullptr;

// Message boxes keep their text for the error that follows (the previous routine does that) and
// reach Python only through a handler the caller set; nothing goes to the console.
int32_t messageBox(const char* text, uint32_t flags) {
  // Called before this function takes the GIL, and outside the try, which is there for the Python
  // handler alone.
  if (g_previousRoutine) g_previousRoutine(text, flags);
  py::gil_scoped_acquire gil;
  // The handle is null until set_message_handler is first called and None once a caller switches
  // the handler off. It is tested under the GIL because set_message_handler replaces it under the
  // GIL.
  if (!*g_messageHandler || g_messageHandler->is_none()) return 1;
  try {
    (*g_messageHandler)(py::str(text ? text : ""), flags);
  } catch (py::error_already_set& e) {
    // A Python exception must not unwind through the library code that asked for the box, so it is
    // reported as unraisable and the library still gets its 1.
    e.discard_as_unraisable("tiff60vl message handler");
  }
  return 1;
}

}  // namespace

void initLibrary(py::module_& m) {
  // Only Failure is caught here; any other exception leaves the translator again, which is how
  // pybind11 passes it on to the next one.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const Failure& f) {
      py::module_ errors = py::module_::import("tiff60vl._errors");
      py::object path = f.path.empty() ? py::object(py::none()) : py::object(py::str(f.path));
      // Open failures go through a helper that also takes the system error number, which stays 0
      // when the thrower gave none.
      py::object error = f.kind == ErrorKind::kOpen
                             ? errors.attr("_open_error")(f.text, path, f.systemError)
                             : errors.attr(className(f.kind))(f.text, path);
      // The type is read from the finished object, so the class _open_error picks is the one
      // raised.
      PyErr_SetObject(error.get_type().ptr(), error.ptr());
    }
  });
  callLibrary([] {
    vl::prepareForThreads();
    g_previousRoutine = SetMessageBoxRoutine(messageBox);
  });

  m.def(
      "set_message_handler",
      [](py::object handler) {
        // A null handle cannot be returned to Python, so None stands in for it. The copy holds its
        // own reference, which keeps the old handler alive through the assignment below.
        py::object previous = *g_messageHandler ? *g_messageHandler : py::none();
        *g_messageHandler = handler;
        return previous;
      },
      py::arg("handler"),
      "Calls handler(text, flags) for each message box the library shows (None: keep them quiet, the\n"
      "default). Returns the previous handler.");

  m.def(
      "_catalog_feature",
      [](const std::string& path) {
        // The path is already a std::string and the result becomes a Python str only after the GIL
        // is back, so no Python object is touched in between.
        py::gil_scoped_release noGil;
        return vl::catalogFeature(path);
      },
      py::arg("path"), "The catalogue feature of one file, as GeoJSON text.");
  m.def(
      "_collect",
      [](const std::vector<std::string>& inputs) {
        std::vector<std::string> files;
        std::string error;
        // The failure concerns the list as a whole, so its path is empty and reaches Python as
        // None.
        if (!vl::collectChartFiles(inputs, files, error)) throw Failure(ErrorKind::kOpen, error, "");
        return files;
      },
      py::arg("paths"), "The chart files of paths: files as given, folders searched recursively.");
  m.def(
      "_catalog_in_threads",
      [](const std::vector<std::string>& files, unsigned threads) {
        std::ostringstream out;
        {
          py::gil_scoped_release noGil;
          vl::CatalogOptions options;
          // A request for 0 threads is raised to 1.
          options.threads = std::max(1u, threads);
          vl::writeCatalog(files, options, out);
        }
        return out.str();
      },
      py::arg("files"), py::arg("threads"),
      "The FeatureCollection text of files described on threads of the library's own, as the index command "
      "writes it.");
  m.def(
      "_catalog_features",
      [](const std::vector<std::string>& files, unsigned threads) {
        // Sized up front so that each thread writes to slots of its own without a lock, and the
        // results keep the order of files whichever finishes first.
        std::vector<std::string> features(files.size());
        {
          py::gil_scoped_release noGil;
          std::atomic<size_t> next{0};
          auto work = [&] {
            // The atomic counter hands out each index once; a thread stops when it draws one past
            // the end.
            for (size_t k; (k = next++) < files.size();) features[k] = vl::catalogFeature(files[k]);
          };
          std::vector<std::thread> helpers;
          // The calling thread works too, so helpers number one less than the threads wanted: 8
          // threads for 3 files give min(8, 3) = 3, hence 2 helpers. An empty list starts none.
          for (unsigned t = 1; t < std::min<size_t>(std::max(1u, threads), files.size()); ++t) helpers.emplace_back(work);
          work();
          // The helpers use next, features and files by reference, so they must end before this
          // block does; destroying a joinable std::thread would also terminate the process.
          for (std::thread& t : helpers) t.join();
        }
        return features;
      },
      py::arg("files"), py::arg("threads"),
      "The catalogue features of files as GeoJSON texts, described on threads of the library's own (a Dask "
      "task's batch).");
  m.def("_catalog_text", &vl::catalogText, py::arg("features"),
        "The FeatureCollection text of features given as GeoJSON texts, as the index command writes it.");

  m.def(
      "_header_from_stored",
      [](py::bytes stored) {
        std::string bytes = stored;
        return toPython(callLibrary([&] {
          // The size is tested first so that the casts to int32_t here and below cannot overflow,
          // and the offsets are checked before the conversion follows them.
          if (bytes.size() < 8 || bytes.size() > INT32_MAX ||
              !CheckVLFileOffsets(bytes.data(), 0, static_cast<int32_t>(bytes.size())))
            throw Failure(ErrorKind::kError, "the stored header's references lie outside its bytes", "");
          void* block = AllocateVelmoraTmpMem(static_cast<int32_t>(bytes.size()), 8);
          if (!block) throw Failure(ErrorKind::kError, "out of memory", "");
          std::memcpy(block, bytes.data(), bytes.size());
          VLHeaderWrapper w{};
          w.Size = static_cast<uint32_t>(bytes.size());
          w.Header = static_cast<VelmoraPrivHeaders*>(block);
          auto* header = ConvertVelmoraHeaderReferences(&w, VLCVT_COPY_TO_MEMORY, 0);
          // The fields are parsed into a JSON value of their own before the header's memory is
          // freed below.
          nlohmann::json fields = header ? nlohmann::json::parse(vl::headerFieldsJson(header)) : nlohmann::json();
          // The conversion may hand back the block itself, which must then be freed only once.
          if (header && header != block) FreeVelmoraHeaderMem(header);
          FreeVelmoraHeaderMem(block);
          // Thrown only after the block has been freed, so a failed conversion does not leak it.
          if (!header) throw Failure(ErrorKind::kError, "the stored header could not be read", "");
          return fields;
        }));
      },
      py::arg("stored"), "The fields of a chart header in its stored form, by name.");
}

}  // namespace vlpy
