// PROJ contexts, CRSs and operations of the exact model, per thread, with their pipelines shared by all threads.
#include "geotiff/proj_operations.h"

#include <proj_experimental.h>

#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

namespace vl {
namespace {

std::string text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

// One PROJ context per thread, kept for the thread's life: a context (with the objects made in it) may
// serve one thread at a time only. Operations are kept by the CRS texts they were made from, so that files
// on the same CRS do not make them again.
struct ProjThreadState {
  PJ_CONTEXT* context = nullptr;
  struct Operation {
    std::string definition, target;
    PJ* op;
  };
  std::vector<Operation> operations;

  ~ProjThreadState() {
    for (auto& entry : operations) proj_destroy(entry.op);
    if (context != nullptr) proj_context_destroy(context);
  }
};

constexpr size_t kCachedOperations = 16;

ProjThreadState& projState() {
  thread_local ProjThreadState state;
  if (state.context == nullptr) {
    state.context = proj_context_create();
    if (state.context != nullptr) {
      proj_log_level(state.context, PJ_LOG_NONE);
      proj_context_set_enable_network(state.context, 0);
    }
  }
  return state;
}

// Operations go between threads as their PROJ pipeline text, which a thread instantiates in its own context
// without questions to the database; the thread that made one converts through the instance of its text
// too, so that every thread converts alike.
SharedOnce<std::string>& sharedPipelines() {
  static SharedOnce<std::string> table;
  return table;
}

bool isGeographic(PJ_TYPE type) { return type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS; }

PjPtr createOperation(PJ_CONTEXT* ctx, const std::string& definition, const std::string& target, std::string* why) {
  // The chart's own latitude/longitude are on the CRS itself; another CRS is reached as PROJ reaches it from
  // the CRS with its bound datum transformation.
  PjPtr source = createCrs(ctx, definition, target.empty());
  if (!source) {
    if (why != nullptr) *why = "PROJ reads no CRS in \"" + definition + "\"";
    return nullptr;
  }
  PjPtr destination = target.empty() ? greenwichGeographic(ctx, source.get()) : createCrs(ctx, target, false);
  if (!destination) {
    if (why != nullptr)
      *why = target.empty() ? "PROJ gives " + text(proj_get_name(source.get())) + " no geographic CRS"
                            : "PROJ reads no CRS in \"" + target + "\"";
    return nullptr;
  }
  PjPtr raw(proj_create_crs_to_crs_from_pj(ctx, source.get(), destination.get(), nullptr, nullptr));
  if (!raw) {
    if (why != nullptr)
      *why = "PROJ has no operation from " + text(proj_get_name(source.get())) + " to " +
             text(proj_get_name(destination.get()));
    return nullptr;
  }
  return PjPtr(proj_normalize_for_visualization(ctx, raw.get()));
}

}  // namespace

PJ_CONTEXT* projContext() { return projState().context; }

PjPtr createCrs(PJ_CONTEXT* ctx, const std::string& definition, bool unbound) {
  // PROJ reads a PROJ string as a coordinate system only with +type=crs, and as an operation without it;
  // "+proj=utm +zone=33 +datum=WGS84" names a CRS to GDAL, cs2cs and the savers, and so here.
  const size_t first = definition.find_first_not_of(" \t\r\n");
  const bool projString = first != std::string::npos && definition[first] == '+';
  const std::string text =
      projString && definition.find("+type=crs") == std::string::npos ? definition + " +type=crs" : definition;
  PjPtr crs(proj_create(ctx, text.c_str()));
  if (crs && !proj_is_crs(crs.get())) crs.reset();
  if (crs && unbound && proj_get_type(crs.get()) == PJ_TYPE_BOUND_CRS) crs.reset(proj_get_source_crs(ctx, crs.get()));
  return crs;
}

PjPtr greenwichGeographic(PJ_CONTEXT* ctx, const PJ* crs) {
  PjPtr geodetic(proj_crs_get_geodetic_crs(ctx, crs));
  if (!geodetic) return nullptr;
  PjPtr meridian(proj_get_prime_meridian(ctx, geodetic.get()));
  double meridianLongitude = 0.0;
  if (!meridian || !proj_prime_meridian_get_parameters(ctx, meridian.get(), &meridianLongitude, nullptr, nullptr))
    return nullptr;
  PjPtr cs(proj_crs_get_coordinate_system(ctx, geodetic.get()));
  double unit = 0.0;
  if (!cs || !proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &unit, nullptr, nullptr, nullptr))
    return nullptr;
  constexpr double kDegree = 0.017453292519943295;
  if (meridianLongitude == 0.0 && std::fabs(unit - kDegree) <= 1e-15 && isGeographic(proj_get_type(geodetic.get())))
    return geodetic;
  // The same datum and ellipsoid on the Greenwich meridian in degrees: PROJ takes the two for one datum and
  // turns the longitude by the prime meridian, as the datum's definition says.
  PjPtr ellipsoid(proj_get_ellipsoid(ctx, geodetic.get()));
  PjPtr datum(proj_crs_get_datum_forced(ctx, geodetic.get()));
  double semiMajor = 0.0, semiMinor = 0.0, inverseFlattening = 0.0;
  int inverseComputed = 0;
  if (!ellipsoid || !datum ||
      !proj_ellipsoid_get_parameters(ctx, ellipsoid.get(), &semiMajor, &semiMinor, &inverseComputed,
                                     &inverseFlattening))
    return nullptr;
  PjPtr lonLat(proj_create_ellipsoidal_2D_cs(ctx, PJ_ELLPS2D_LONGITUDE_LATITUDE, nullptr, 0.0));
  if (!lonLat) return nullptr;
  const std::string name = text(proj_get_name(geodetic.get())) + " (Greenwich, degrees)";
  return PjPtr(proj_create_geographic_crs(ctx, name.c_str(), proj_get_name(datum.get()), proj_get_name(ellipsoid.get()),
                                          semiMajor, semiMinor == semiMajor ? 0.0 : inverseFlattening, "Greenwich",
                                          0.0, nullptr, 0.0, lonLat.get()));
}

PJ* operationFor(const std::string& definition, const std::string& target, std::string* why) {
  ProjThreadState& state = projState();
  if (state.context == nullptr) {
    if (why != nullptr) *why = "PROJ cannot be started";
    return nullptr;
  }
  // The one-point conversions ask for every point: the lookup makes no string.
  for (auto& entry : state.operations)
    if (entry.definition == definition && entry.target == target) return entry.op;
  const std::string key = definition + '\x1f' + target;
  const std::string pipeline = sharedPipelines().get(key, [&] {
    PjPtr made = createOperation(state.context, definition, target, nullptr);
    return made ? text(proj_as_proj_string(state.context, made.get(), PJ_PROJ_5, nullptr)) : std::string();
  });
  PjPtr op(pipeline.empty() ? nullptr : proj_create(state.context, pipeline.c_str()));
  // None, or one that no pipeline text expresses (a choice between operations by area, say).
  if (!op) op = createOperation(state.context, definition, target, why);
  if (!op) return nullptr;
  if (state.operations.size() >= kCachedOperations) {
    proj_destroy(state.operations.front().op);
    state.operations.erase(state.operations.begin());
  }
  state.operations.push_back({definition, target, op.get()});
  return op.release();
}

// A bare name is looked up in PROJ's database, which answers the nearest name it holds: a misspelt name
// would convert on another CRS than the one meant, so a name must be the CRS's own.
bool namesItself(const std::string& crsText, const PJ* crs) {
  if (crsText.find_first_of(":[{+") != std::string::npos) return true;
  const std::string name = text(proj_get_name(crs));
  if (name.size() != crsText.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(crsText[i])))
      return false;
  return true;
}

int crsKindOf(const std::string& crsText, std::string* why) {
  PJ_CONTEXT* ctx = projContext();
  PjPtr crs = ctx != nullptr ? createCrs(ctx, crsText) : nullptr;
  if (!crs) {
    if (why != nullptr) *why = "PROJ reads no CRS in \"" + crsText + "\"";
    return 0;
  }
  if (!namesItself(crsText, crs.get())) {
    if (why != nullptr)
      *why = "no CRS is named \"" + crsText + "\" (the nearest name PROJ knows is \"" +
             text(proj_get_name(crs.get())) + "\"; give its code, WKT or a PROJ string)";
    return 0;
  }
  const PJ_TYPE type = proj_get_type(crs.get());
  if (isGeographic(type)) return 1;
  return type == PJ_TYPE_PROJECTED_CRS ? 2 : 3;
}

}  // namespace vl
