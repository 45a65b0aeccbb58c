#!/usr/bin/python3
"""Side-by-side sweep of the CLI against GDAL, libgeotiff and libtiff tools on real and generated GeoTIFFs.

Usage: scripts/interop-sweep.py TIFF60VL_BINARY [INTEROP_DIR] [--keep DIR] [--only SUBSTRING]

Prints one line per check: PASS/FAIL/NOTE, the input, the check and the measured values.
Exit status 1 when a check failed.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from osgeo import gdal, osr

gdal.UseExceptions()

args = [a for a in sys.argv[1:]]
keep = None
only = None
if "--keep" in args:
    i = args.index("--keep"); keep = args[i + 1]; del args[i:i + 2]
if "--only" in args:
    i = args.index("--only"); only = args[i + 1]; del args[i:i + 2]
TOOL = os.path.abspath(args[0])
INTEROP = args[1] if len(args) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                                    "shared", "interop")
work = keep or tempfile.mkdtemp(prefix="interop-sweep-")
os.makedirs(work, exist_ok=True)
failures = 0


def report(status, name, check, detail=""):
    global failures
    if status == "FAIL":
        failures += 1
    print(f"{status:4} {name:44} {check:34} {detail}", flush=True)


def run(cmd, stdin=None, timeout=300):
    p = subprocess.run(cmd, input=stdin, capture_output=True, text=True, timeout=timeout,
                       errors="replace")
    return p.returncode, p.stdout, p.stderr


def crashed(rc):
    return rc < 0 or rc >= 128 and rc != 130


# ---------------------------------------------------------------------------------------------- inputs
def pattern(width, length, bands, dtype):
    y, x = np.mgrid[0:length, 0:width]
    out = []
    for b in range(bands):
        v = (x * (3 + b) + y * (5 + 2 * b) + ((x // 7) ^ (y // 5)) * 11) % 256
        if dtype == gdal.GDT_UInt16:
            v = v * 257 + (x % 13)
        out.append(v)
    return out


def make(name, srs=None, gt=None, width=120, length=96, bands=1, dtype=gdal.GDT_Byte, co=(), point=False,
         gcps=None, palette=False, alpha=False, nbits=None, overviews=None):
    path = os.path.join(work, name + ".tif")
    opts = list(co)
    if nbits:
        opts.append(f"NBITS={nbits}")
    if alpha:
        opts.append("ALPHA=UNASSOCIATED")
    mem = gdal.GetDriverByName("MEM").Create("", width, length, bands, dtype)
    for b, arr in enumerate(pattern(width, length, bands, dtype)):
        if nbits == 1:
            arr = (arr // 128) & 1
        mem.GetRasterBand(b + 1).WriteArray(arr)
    if palette:
        ct = gdal.ColorTable()
        for i in range(256):
            ct.SetColorEntry(i, ((i * 7) % 256, (i * 13) % 256, 255 - i, 255))
        mem.GetRasterBand(1).SetColorTable(ct)
    s = osr.SpatialReference()
    if srs:
        s.SetFromUserInput(srs)
    if gcps:
        mem.SetGCPs([gdal.GCP(e, n, 0, px, ln) for px, ln, e, n in gcps], s.ExportToWkt())
    else:
        if gt:
            mem.SetGeoTransform(gt)
        if srs:
            mem.SetProjection(s.ExportToWkt())
    if point:
        mem.SetMetadataItem("AREA_OR_POINT", "Point")
    if alpha:
        mem.GetRasterBand(bands).SetColorInterpretation(gdal.GCI_AlphaBand)
    ds = gdal.GetDriverByName("GTiff").CreateCopy(path, mem, options=opts)
    if overviews:
        ds.BuildOverviews("NEAREST", overviews)
    ds = None
    return path


def generated():
    files = []
    utm = "EPSG:32633"
    g30 = (500000, 30, 0, 5400000, 0, -30)
    add = lambda *a, **k: files.append(make(*a, **k))
    # CRSs
    add("utm33n_30m", utm, g30)
    add("utm50s_20m", "EPSG:32750", (400000, 20, 0, 9050000, 0, -20))
    add("utm33n_300m", utm, (400000, 300, 0, 5500000, 0, -300))
    add("utm33n_1km", utm, (300000, 1000, 0, 5600000, 0, -1000))
    add("geographic_4326", "EPSG:4326", (10.0, 0.01, 0, 50.0, 0, -0.01))
    add("geographic_4269_west", "EPSG:4269", (-100.0, 0.005, 0, 40.0, 0, -0.005))
    add("pixel_is_point", utm, g30, point=True)
    add("geographic_point", "EPSG:4326", (10.0, 0.01, 0, 50.0, 0, -0.01), point=True)
    add("lcc_1sp", "+proj=lcc +lat_1=45 +lat_0=45 +lon_0=10 +k_0=0.9988 +x_0=200000 +y_0=300000 +datum=WGS84 +units=m",
        (100000, 50, 0, 400000, 0, -50))
    add("lcc_1sp_paris_27572", "EPSG:27572", (600000, 100, 0, 2400000, 0, -100))
    add("lcc_2sp_2154", "EPSG:2154", (650000, 100, 0, 6870000, 0, -100))
    add("mercator_3395", "EPSG:3395", (1000000, 250, 0, 7000000, 0, -250))
    add("mercator_2sp", "+proj=merc +lat_ts=40 +lon_0=-20 +x_0=0 +y_0=0 +datum=WGS84 +units=m",
        (-500000, 200, 0, 4900000, 0, -200))
    add("web_mercator_3857", "EPSG:3857", (1000000, 100, 0, 7000000, 0, -100))
    add("polar_north_3413", "EPSG:3413", (-200000, 250, 0, -2000000, 0, -250))
    add("polar_north_3995", "EPSG:3995", (100000, 500, 0, 200000, 0, -500))
    add("polar_south_3031", "EPSG:3031", (-1000000, 500, 0, 1000000, 0, -500))
    add("albers_5070", "EPSG:5070", (-500000, 100, 0, 2000000, 0, -100))
    add("tm_ftus_2236", "EPSG:2236", (700000, 100, 0, 700000, 0, -100))
    add("tm_ft_custom", "+proj=tmerc +lat_0=31 +lon_0=-110.1666667 +k=0.9999 +x_0=213360 +y_0=0 +datum=NAD83 +units=ft",
        (700000, 100, 0, 500000, 0, -100))
    add("state_plane_ftus_2227", "EPSG:2227", (6000000, 300, 0, 2100000, 0, -300))
    add("rotated_transformation", utm, (500000, 28, -10, 5400000, -10, -28))
    add("gcp_only_utm", utm, gcps=[(0, 0, 500000, 5400000), (120, 0, 503600, 5400000),
                                     (120, 96, 503600, 5397120), (0, 96, 500000, 5397120)])
    add("gcp_only_geographic", "EPSG:4326", gcps=[(0, 0, 10, 50), (120, 0, 11.2, 50), (120, 96, 11.2, 49.04),
                                                    (0, 96, 10, 49.04), (60, 48, 10.6, 49.52)])
    add("no_georeference")
    # Extents where a polynomial between reference points has most to get wrong
    add("wide_global_4326", "EPSG:4326", (-180.0, 1.0, 0, 90.0, 0, -1.0), 360, 180)
    add("wide_antimeridian_4326", "EPSG:4326", (170.0, 0.05, 0, -10.0, 0, -0.05), 400, 200)
    add("wide_polar_over_pole_3413", "EPSG:3413", (-2000000, 10000, 0, 2000000, 0, -10000), 400, 400)
    add("wide_south_pole_3031", "EPSG:3031", (-3000000, 15000, 0, 3000000, 0, -15000), 400, 400)
    add("wide_conus_albers_5070", "EPSG:5070", (-2400000, 10000, 0, 3200000, 0, -10000), 480, 320)
    add("wide_utm_1km_2000km", "EPSG:32633", (-500000, 1000, 0, 7000000, 0, -1000), 2000, 1500)
    add("wide_web_mercator_world", "EPSG:3857", (-20037508.34, 78271.517, 0, 20037508.34, 0, -78271.517), 512, 512)
    add("wide_lcc_europe_3034", "EPSG:3034", (2000000, 5000, 0, 5500000, 0, -5000), 800, 700)
    # Layouts and compressions (UTM 30 m unless said)
    add("tiled_rgb", utm, g30, 300, 260, 3, co=["TILED=YES", "BLOCKXSIZE=128", "BLOCKYSIZE=128"])
    add("tiled_gray", utm, g30, 300, 260, co=["TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64"])
    add("tiled_palette", utm, g30, 300, 260, palette=True, co=["TILED=YES"])
    add("tiled_rgba", utm, g30, 300, 260, 4, alpha=True, co=["TILED=YES"])
    add("tiled_rgb_separate", utm, g30, 300, 260, 3, co=["TILED=YES", "INTERLEAVE=BAND"])
    add("tiled_16bit", utm, g30, 300, 260, dtype=gdal.GDT_UInt16, co=["TILED=YES"])
    add("tiled_1bit", utm, g30, 300, 260, nbits=1, co=["TILED=YES"])
    add("strips_rgb_separate", utm, g30, 120, 96, 3, co=["INTERLEAVE=BAND"])
    add("strips_palette", utm, g30, palette=True)
    add("strips_16bit", utm, g30, dtype=gdal.GDT_UInt16)
    add("strips_1bit", utm, g30, nbits=1)
    add("strips_rgba", utm, g30, 120, 96, 4, alpha=True)
    for c in ["LZW", "DEFLATE", "PACKBITS", "ZSTD", "LZMA"]:
        add("tiled_rgb_" + c.lower(), utm, g30, 300, 260, 3, co=["TILED=YES", "COMPRESS=" + c])
        add("strips_gray_" + c.lower(), utm, g30, co=["COMPRESS=" + c])
    add("tiled_rgb_lzw_predictor", utm, g30, 300, 260, 3, co=["TILED=YES", "COMPRESS=LZW", "PREDICTOR=2"])
    add("tiled_rgb_webp", utm, g30, 300, 260, 3, co=["TILED=YES", "COMPRESS=WEBP", "WEBP_LOSSLESS=YES"])
    add("tiled_ycbcr_jpeg", utm, g30, 300, 260, 3, co=["TILED=YES", "COMPRESS=JPEG", "PHOTOMETRIC=YCBCR"])
    add("tiled_rgb_jpeg", utm, g30, 300, 260, 3, co=["TILED=YES", "COMPRESS=JPEG"])
    add("tiled_gray_jpeg", utm, g30, 300, 260, co=["TILED=YES", "COMPRESS=JPEG"])
    # Every raster-to-model form through a re-encode
    t = ["TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64"]
    add("tiled_rgb_rotated", utm, (500000, 28, -10, 5400000, -10, -28), 300, 260, 3, co=t)
    add("tiled_rgb_gcps", utm, gcps=[(0, 0, 500000, 5400000), (300, 0, 509000, 5400000),
                                     (300, 260, 509000, 5392200), (0, 260, 500000, 5392200)],
        width=300, length=260, bands=3, co=t)
    add("tiled_rgb_point", utm, g30, 300, 260, 3, co=t, point=True)
    add("tiled_rgb_geographic", "EPSG:4326", (10.0, 0.001, 0, 50.0, 0, -0.001), 300, 260, 3, co=t)
    add("tiled_rgb_state_plane_ftus", "EPSG:2227", (6000000, 30, 0, 2100000, 0, -30), 300, 260, 3, co=t)
    add("tiled_rgb_antimeridian", "EPSG:4326", (179.0, 0.01, 0, -10.0, 0, -0.01), 300, 260, 3, co=t)
    add("tiled_palette_polar_south", "EPSG:3031", (-1000000, 500, 0, 1000000, 0, -500), 300, 260, palette=True, co=t)
    add("bigtiff_tiled_rgb", utm, g30, 300, 260, 3, co=["TILED=YES", "BIGTIFF=YES"])
    add("bigtiff_strips", utm, g30, co=["BIGTIFF=YES", "COMPRESS=DEFLATE"])
    add("overviews_tiled_rgb", utm, g30, 300, 260, 3, co=["TILED=YES"], overviews=[2, 4])
    add("cog_like_lcc", "EPSG:2154", (650000, 100, 0, 6870000, 0, -100), 300, 260, 3,
        co=["TILED=YES", "COMPRESS=DEFLATE", "COPY_SRC_OVERVIEWS=NO"], overviews=[2])
    # gdal_translate / gdalwarp made
    base = files[0]
    for name, extra in [("translate_ullr_geographic", ["-a_srs", "EPSG:4326", "-a_ullr", "-5", "60", "-3", "58"]),
                        ("translate_lcc_feet", ["-a_srs", "EPSG:2227", "-a_ullr", "6000000", "2100000", "6030000",
                                                "2076000"])]:
        out = os.path.join(work, name + ".tif")
        run(["gdal_translate", "-q"] + extra + [base, out])
        files.append(out)
    for name, srs in [("warp_to_lcc", "EPSG:2154"), ("warp_to_polar", "EPSG:3995"), ("warp_to_4326", "EPSG:4326")]:
        out = os.path.join(work, name + ".tif")
        run(["gdalwarp", "-q", "-t_srs", srs, "-co", "TILED=YES", base, out])
        files.append(out)
    return files


# --------------------------------------------------------------------------------------------- helpers
def geog_wkt(ds):
    """The geographic CRS our latitudes and longitudes are on: the chart's own datum, in degrees east of
    Greenwich (a Paris-meridian or grad CRS's coordinates are moved to Greenwich and degrees)."""
    s = ds.GetSpatialRef() or ds.GetGCPSpatialRef()
    if s is None:
        return None
    g = json.loads(s.CloneGeogCS().ExportToPROJJSON())
    datum = g.get("datum") or g.get("datum_ensemble") or {}
    if "prime_meridian" in datum or any(a.get("unit") not in (None, "degree") for a in
                                        g.get("coordinate_system", {}).get("axis", [])):
        datum.pop("prime_meridian", None)
        datum.pop("id", None)
        datum["name"] = datum.get("name", "datum") + " on Greenwich"
        g.pop("id", None)
        g["name"] = g.get("name", "geographic") + " on Greenwich, degrees"
        for axis in g.get("coordinate_system", {}).get("axis", []):
            axis["unit"] = "degree"
    out = osr.SpatialReference()
    out.SetFromUserInput(json.dumps(g))
    return out.ExportToWkt()


WGS84_WKT = None


def wgs84_wkt(work):
    """A file holding WGS 84's WKT: the catalogue's footprints are on it."""
    global WGS84_WKT
    if WGS84_WKT is None:
        s = osr.SpatialReference()
        s.ImportFromEPSG(4326)
        WGS84_WKT = os.path.join(work, "wgs84.wkt")
        with open(WGS84_WKT, "w") as f:
            f.write(s.ExportToWkt())
    return WGS84_WKT


def near(lon, ref):
    """lon on the turn of the Earth nearest ref."""
    if not (np.isfinite(lon) and np.isfinite(ref)):
        return lon
    return lon + 360.0 * round((ref - lon) / 360.0)


def gdaltransform(path, wkt_file, points, inverse=False):
    cmd = ["gdaltransform", "-output_xy", "-t_srs", wkt_file] + (["-i"] if inverse else []) + [path]
    rc, out, err = run(cmd, "\n".join(f"{a!r} {b!r}" for a, b in points) + "\n")
    vals = []
    for line in out.splitlines():
        parts = line.split()
        try:
            vals.append((float(parts[0]), float(parts[1])))
        except (ValueError, IndexError):
            vals.append((float("nan"), float("nan")))
    return vals


def ours(cmd, path, pairs, polynomial=False):
    c = [TOOL, "--json", cmd, path] + (["--polynomial"] if polynomial else [])
    rc, out, err = run(c, "\n".join(f"{a!r} {b!r}" for a, b in pairs) + "\n")
    vals = []
    try:
        rows = json.loads(out)
    except json.JSONDecodeError:
        return rc, vals, err + out[:200]
    if not isinstance(rows, list):
        return rc, vals, str(rows)[:200]
    keys = ("lat", "lon") if cmd == "xy2ll" else ("x", "y")
    for row in rows:
        try:
            vals.append((float(row[keys[0]]), float(row[keys[1]])))
        except (KeyError, TypeError, ValueError):
            vals.append((float("nan"), float("nan")))
    return rc, vals, err


def grid(width, length):
    pts = []
    for i in range(1, 8):
        for j in range(1, 8):
            pts.append((width * i / 8.0 + 0.37, length * j / 8.0 + 0.21))
    pts += [(0, 0), (width, 0), (0, length), (width, length), (width - 0.5, length - 0.5), (0.5, 0.5)]
    return pts


def read_all(path):
    ds = gdal.Open(path)
    arrs = [ds.GetRasterBand(b + 1).ReadAsArray() for b in range(ds.RasterCount)]
    return ds, arrs


def expanded(ds, arrs):
    """RGB(A) values as a viewer sees them: palettes expanded, 1-bit kept."""
    b = ds.GetRasterBand(1)
    ct = b.GetColorTable()
    if ct is not None and ds.RasterCount == 1:
        lut = np.array([ct.GetColorEntry(i)[:3] if i < ct.GetCount() else (0, 0, 0) for i in range(256)])
        a = arrs[0].astype(np.int64)
        return [lut[a, k] for k in range(3)]
    return [a.astype(np.int64) for a in arrs]


def corners_of(ds):
    gt = ds.GetGeoTransform(can_return_null=True)
    return gt


def check_clean_gdal(name, label, path):
    rc, out, err = run(["gdalinfo", "-checksum", path])
    bad = rc != 0 or "ERROR" in err or "Warning" in err
    report("FAIL" if bad else "PASS", name, label + " gdalinfo -checksum",
           (err.strip().splitlines() or [""])[0][:160])
    rc2, out2, err2 = run(["tiffinfo", "-D", path]) if False else run(["tiffinfo", path])
    rc3, out3, err3 = run(["tiffdump", path])
    bad2 = rc2 != 0 or rc3 != 0 or ("rror" in err2) or ("rror" in err3)
    report("FAIL" if bad2 else "PASS", name, label + " tiffinfo/tiffdump",
           (err2 + err3).strip().replace("\n", " | ")[:200])
    rc4, out4, err4 = run(["listgeo", path])
    bad4 = rc4 != 0 or "rror" in err4
    report("FAIL" if bad4 else "PASS", name, label + " listgeo", err4.strip().replace("\n", " | ")[:160])
    return not bad


def compare_georef(name, label, src, dst):
    """Corner coordinates of dst against src, in pixels of src, through GDAL."""
    s = gdal.Open(src)
    d = gdal.Open(dst)
    sg, dg = s.GetGeoTransform(can_return_null=True), d.GetGeoTransform(can_return_null=True)
    ssr, dsr = s.GetSpatialRef(), d.GetSpatialRef()
    if sg is None:
        if s.GetGCPCount() and not (dg or d.GetGCPCount()):
            report("FAIL", name, label + " georeference", "GCPs lost")
        elif s.GetGCPCount():
            report("NOTE", name, label + " georeference",
                   f"source GCPs {s.GetGCPCount()}, output gt={dg} gcps={d.GetGCPCount()}")
        return
    if dg is None:
        report("FAIL", name, label + " georeference", "geotransform lost: gcps=%d" % d.GetGCPCount())
        return
    w, h = s.RasterXSize, s.RasterYSize
    worst = 0.0
    inv = gdal.InvGeoTransform(sg)
    for px, ln in [(0, 0), (w, 0), (0, h), (w, h)]:
        x = dg[0] + px * dg[1] + ln * dg[2]
        y = dg[3] + px * dg[4] + ln * dg[5]
        sx = inv[0] + x * inv[1] + y * inv[2]
        sy = inv[3] + x * inv[4] + y * inv[5]
        worst = max(worst, abs(sx - px), abs(sy - ln))
    same = (ssr is None and dsr is None) or (ssr is not None and dsr is not None and ssr.IsSame(dsr))
    area_s = s.GetMetadataItem("AREA_OR_POINT"); area_d = d.GetMetadataItem("AREA_OR_POINT")
    ok = worst <= 0.01 and same
    report("PASS" if ok else "FAIL", name, label + " georeference vs input",
           f"corners {worst:.2e} px, CRS same={same} ({ssr.GetName() if ssr else None} / "
           f"{dsr.GetName() if dsr else None}) area {area_s}/{area_d}")


_baselines = {}


def gdal_jpeg_error(path, src_ds, src_arrs):
    """Mean error of GDAL's own YCbCr JPEG of the source at quality 75: the yardstick of ours."""
    if path not in _baselines:
        out = path + ".gdal-jpeg.tif"
        run(["gdal_translate", "-q", "-co", "TILED=YES", "-co", "COMPRESS=JPEG", "-co", "JPEG_QUALITY=75",
             "-co", "PHOTOMETRIC=YCBCR", path, out])
        try:
            d, darrs = read_all(out)
            a, b = expanded(src_ds, src_arrs), expanded(d, darrs)
            _baselines[path] = float(np.mean([np.abs(x - y).mean() for x, y in zip(a, b)]))
        except Exception:  # noqa
            _baselines[path] = 12.0
        if os.path.exists(out):
            os.unlink(out)
    return _baselines[path]


def compare_pixels(name, label, src_ds, src_arrs, dst, lossy=False, palette=False, baseline=None):
    try:
        d, darrs = read_all(dst)
    except Exception as e:  # noqa
        report("FAIL", name, label + " pixels", f"cannot read: {e}")
        return
    a = expanded(src_ds, src_arrs)
    b = expanded(d, darrs)
    if src_ds.GetRasterBand(1).GetColorTable() is None and len(a) == 1 and len(b) == 3:
        a = a * 3
    if len(a) != len(b) or a[0].shape != b[0].shape:
        # Alpha dropped on output is reported, not compared.
        if len(a) == 4 and len(b) == 3:
            report("NOTE", name, label + " pixels", "alpha band not kept")
            a = a[:3]
        else:
            report("FAIL", name, label + " pixels", f"bands {len(a)}->{len(b)} shape {a[0].shape}->{b[0].shape}")
            return
    diff = max(float(np.abs(x - y).max()) for x, y in zip(a, b))
    mean = float(np.mean([np.abs(x - y).mean() for x, y in zip(a, b)]))
    extra = ""
    if lossy:
        limit = (baseline if baseline is not None else 10.0) * 1.1 + 0.5
        ok = mean <= limit
        extra = f" (GDAL's JPEG q75 of the source: mean {baseline:.2f})" if baseline is not None else ""
    elif palette:
        ok = mean < 12
    else:
        ok = diff == 0
    report("PASS" if ok else "FAIL", name, label + " pixels", f"max |diff| {diff:.0f}, mean {mean:.2f}{extra}")


# ----------------------------------------------------------------------------------------------- sweep
def json_of(name, label, rc, out, err):
    """(True, value) for a command that printed JSON; (False, None) once a crash or other output is told."""
    if crashed(rc):
        report("FAIL", name, label, f"crashed rc={rc} {err[:200]}")
        return False, None
    try:
        return True, json.loads(out)
    except json.JSONDecodeError:
        report("FAIL", name, label, f"rc={rc} not JSON: {out[:100]} {err[:100]}")
        return False, None


def sweep(path):
    name = os.path.basename(path)
    rc, out, err = run([TOOL, "--json", "info", path])
    parsed, info = json_of(name, "info --json", rc, out, err)
    if parsed:
        report("PASS", name, "info --json", f"rc={rc} " + (info.get("error", "") if isinstance(info, dict) else ""))
    for c in (["dir", path], ["dir", "--mode", "2", path], ["header", "--mode", "2", path], ["header", path]):
        rc, o, e = run([TOOL] + c)
        report("FAIL" if crashed(rc) else "PASS", name, " ".join(c[:-1]), f"rc={rc} {e.strip()[:120]}")
    rc, o, e = run([TOOL, "index", path])
    _, index = json_of(name, "index", rc, o, e)

    try:
        src_ds, src_arrs = read_all(path)
    except Exception as e:  # noqa
        src_ds = None
        report("NOTE", name, "gdal read", str(e)[:120])

    # Coordinates
    geo = None
    if src_ds is not None:
        geo = geog_wkt(src_ds)
    if not isinstance(info, dict):
        info = {}
    info = {k: v for k, v in info.items() if v is not None}
    has_model = "crs" in info
    if geo and src_ds is not None:
        wkt_file = os.path.join(work, name + ".geog.wkt")
        with open(wkt_file, "w") as f:
            f.write(geo)
        w, h = src_ds.RasterXSize, src_ds.RasterYSize
        pts = grid(w, h)
        ref = gdaltransform(path, wkt_file, pts)
        exact_back = None
        centre_lon = gdaltransform(path, wkt_file, [(w / 2.0, h / 2.0)])[0][0]
        # A chart round the whole world has one meridian at both edges: positions a width apart are one.
        row = [p[0] for p in gdaltransform(path, wkt_file, [(w * i / 16.0, h / 2.0) for i in range(17)])]
        span = sum(float(np.remainder(b - a + 180.0, 360.0) - 180.0) for a, b in zip(row, row[1:]))
        world = abs(abs(span) - 360.0) < 1.0
        # Control points without a plane through them have no exact model: two fits are compared.
        fits_only = src_ds.GetGeoTransform(can_return_null=True) is None and "extent" not in info
        for poly in (False, True):
            label = "xy2ll" + (" --polynomial" if poly else "")
            rc, mine, e = ours("xy2ll", path, pts, poly)
            if crashed(rc) or len(mine) != len(pts):
                report("FAIL", name, label, f"rc={rc} {e.strip()[:150]}")
                continue
            # Our longitudes lie within -180..180, GDAL's go on past 180 across the antimeridian: compare
            # on GDAL's turn of the Earth.
            back = gdaltransform(path, wkt_file, [(near(lon, r[0]), lat) for (lat, lon), r in zip(mine, ref)],
                                 inverse=True)
            devs = [min(np.hypot(bx - px + k * w, by - py) for k in ((-1, 0, 1) if world else (0,)))
                    for (px, py), (bx, by) in zip(pts, back)]
            worst = float(np.nanmax(devs)) if not all(np.isnan(devs)) else float("nan")
            worst_interior = float(np.nanmax(devs[:49])) if not all(np.isnan(devs[:49])) else float("nan")
            nan = sum(1 for d in devs if np.isnan(d))
            lim = 0.05 if poly else 0.01
            soft = poly or not has_model or fits_only
            status = "PASS" if worst <= lim and nan == 0 else ("NOTE" if soft else "FAIL")
            extra = ""
            if not poly:
                exact_back = back
            if poly and isinstance(info.get("fit"), dict) and \
                    info["fit"].get("worst_deviation_from_exact_pixels") is not None and exact_back:
                rep = info["fit"]["worst_deviation_from_exact_pixels"]
                # Against our own exact path: what separates both from GDAL cancels.
                vs_exact = float(np.nanmax([np.hypot(a[0] - b[0], a[1] - b[1])
                                            for a, b in zip(back[:49], exact_back[:49])]))
                extra = f" vs our exact {vs_exact:.3g} inside, info reports {rep:.3g}"
                if vs_exact > rep * 1.05 + 1e-7:
                    status = "FAIL"
                    extra += " (measured exceeds reported)"
            report(status, name, label + " vs gdaltransform",
                   f"worst {worst:.3g} px (interior {worst_interior:.3g}), unconverted {nan}{extra}")
            # ll2xy from GDAL's lat/lon
            rc, mine2, e2 = ours("ll2xy", path, [(lat, float(np.remainder(lon + 180.0, 360.0) - 180.0))
                                                 for lon, lat in ref], poly)
            if crashed(rc) or len(mine2) != len(pts):
                report("FAIL", name, label.replace("xy2ll", "ll2xy"), f"rc={rc} {e2.strip()[:150]}")
                continue
            # Both edges of a world chart are one meridian.
            devs2 = [min(np.hypot(mx - px + k * w, my - py) for k in ((-1, 0, 1) if world else (0,)))
                     for (px, py), (mx, my) in zip(pts, mine2)]
            worst2 = float(np.nanmax(devs2)) if not all(np.isnan(devs2)) else float("nan")
            nan2 = sum(1 for d in devs2 if np.isnan(d))
            status2 = "PASS" if worst2 <= lim and nan2 == 0 else ("NOTE" if soft else "FAIL")
            report(status2, name, label.replace("xy2ll", "ll2xy") + " vs gdaltransform",
                   f"worst {worst2:.3g} px, unconverted {nan2}")
        # info corners / extent vs gdal
        if isinstance(info.get("extent"), dict) and info["extent"].get("corners"):
            ex = info["extent"]["corners"]
            worst = 0
            for k, v in ex.items():
                if "lon" not in v:
                    continue
                b = gdaltransform(path, wkt_file, [(near(v["lon"], centre_lon), v["lat"])], inverse=True)[0]
                worst = max(worst, min(np.hypot(b[0] - v["x"] + k * w, b[1] - v["y"])
                                       for k in ((-1, 0, 1) if world else (0,))))
            report("PASS" if worst <= 0.01 else "FAIL", name, "info extent vs gdaltransform", f"worst {worst:.3g} px")
        # index footprint
        if isinstance(index, dict) and index.get("features"):
            f = index["features"][0]
            geom = f.get("geometry")
            if geom and geom.get("coordinates"):
                polygons = geom["coordinates"] if geom.get("type") == "MultiPolygon" else [geom["coordinates"]]
                # The ring of a chart round a pole runs along the pole's line: those vertices are not on the
                # image's edge. Footprints of exact models are on WGS 84, as GeoJSON wants them.
                ring = [c for poly in polygons for c in poly[0]]
                footprint_srs = wgs84_wkt(work) if has_model else wkt_file
                back = gdaltransform(path, footprint_srs, [(near(c[0], centre_lon), c[1]) for c in ring],
                                     inverse=True)
                # every vertex must lie on the image's edge, but for those on a pole's line
                worst = 0.0
                for (bx, by), c in zip(back, ring):
                    if abs(c[1]) < 90.0:
                        worst = max(worst, min(abs(bx), abs(bx - w), abs(by), abs(by - h)))
                cornersok = all(any(min(np.hypot(bx - cx + k * w, by - cy) for k in (-1, 0, 1)) < 0.01
                                    for bx, by in back)
                                for cx, cy in [(0, 0), (w, 0), (0, h), (w, h)])
                if world:
                    worst = min(worst, 0.0) if all(abs(by) < 1e-6 or abs(by - h) < 1e-6 or
                                                   min(abs(bx), abs(bx - w), abs(bx + w)) < 1e-6
                                                   for bx, by in back) else worst
                ok = worst <= 0.01 and cornersok
                report("PASS" if ok else ("NOTE" if fits_only else "FAIL"), name, "index footprint on image edge",
                       f"worst {worst:.3g} px off the edge, corners present={cornersok}, vertices {len(ring)}")
            else:
                report("NOTE", name, "index footprint", f"no geometry: {f.get('properties', {}).get('error')}")
    elif "crs" in info:
        report("NOTE", name, "coordinates", "GDAL has no CRS; ours has " + str(info.get("crs", {}).get("name")))

    # Re-encode
    if src_ds is None:
        return
    nb = src_ds.RasterCount
    is_pal = src_ds.GetRasterBand(1).GetColorTable() is not None
    for comp in ["jpeg", "none", "lzw", "packbits", "deflate", "zstd", "lzma", "webp"]:
        for pal in ([False, True] if comp not in ("jpeg", "webp") else [False]):
            label = f"jpeg --compression {comp}" + (" --palette" if pal else "")
            dst = os.path.join(work, f"{name}.{comp}{'.pal' if pal else ''}.out.tif")
            if os.path.exists(dst):
                os.unlink(dst)
            rc, o, e = run([TOOL, "jpeg", "--compression", comp] + (["--palette"] if pal else []) + [path, dst])
            if crashed(rc):
                report("FAIL", name, label, f"crashed rc={rc} {e[:150]}")
                continue
            if rc != 0:
                if os.path.exists(dst):
                    report("FAIL", name, label, f"rc={rc} but output left behind")
                else:
                    report("PASS", name, label + " (refused)", e.strip().replace("\n", " | ")[:170])
                continue
            if not os.path.exists(dst):
                report("FAIL", name, label, "rc=0 but no output")
                continue
            check_clean_gdal(name, label, dst)
            source_lossy = "jpeg" in name or "ycbcr" in name or name in ("cog_rgb.tif", "corrupt.tif", "be_cog.tiff")
            if comp == "jpeg" and not source_lossy:
                compare_pixels(name, label, src_ds, src_arrs, dst, lossy=True,
                               baseline=gdal_jpeg_error(path, src_ds, src_arrs))
            else:
                compare_pixels(name, label, src_ds, src_arrs, dst, lossy=source_lossy and comp == "jpeg",
                               palette=pal, baseline=2.0 if source_lossy else None)
            compare_georef(name, label, path, dst)
            if info and "crs" in info:
                rc2, o2, e2 = run([TOOL, "--json", "info", dst])
                try:
                    i2 = json.loads(o2)
                    same = i2.get("crs", {}).get("epsg") == info["crs"].get("epsg") and \
                        i2.get("crs", {}).get("name") == info["crs"].get("name")
                    report("PASS" if same else "FAIL", name, label + " our info CRS", str(i2.get("crs", {}).get("name")))
                except json.JSONDecodeError:
                    report("FAIL", name, label + " our info", f"rc={rc2}")
            if not keep:
                os.unlink(dst)


def save_case(path, name):
    """save from a BMP made of the file by GDAL, with the file's own georeference as a description."""
    ds = gdal.Open(path)
    sr = ds.GetSpatialRef()
    gt = ds.GetGeoTransform(can_return_null=True)
    if sr is None or gt is None or gt[2] != 0 or gt[4] != 0:
        return
    if ds.RasterCount not in (1, 3) or ds.GetRasterBand(1).DataType != gdal.GDT_Byte:
        return
    geo = sr.CloneGeogCS()
    ct = osr.CoordinateTransformation(sr, geo)
    geo.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    ct = osr.CoordinateTransformation(sr, geo)
    w, h = ds.RasterXSize, ds.RasterYSize
    datum = {4326: "WGS84", 4269: "NAD83", 4267: "NAD27"}.get(int(geo.GetAuthorityCode(None) or 0))
    if datum is None:
        return

    def lonlat(px, ln):
        x = gt[0] + px * gt[1]
        y = gt[3] + ln * gt[5]
        lon, lat, _ = ct.TransformPoint(x, y)
        return lat, lon

    if sr.IsGeographic():
        pts = [(0, 0), (w - 1, h - 1)]
        desc = {"projection": "No Projection", "datum": datum, "parameters": [], "scale": 100000,
                "unit": 9102, "model": 1}
        res = 300
    else:
        zone = sr.GetUTMZone()
        if zone == 0 or abs(gt[1] + gt[5]) > 1e-9:
            return
        # scale * 0.0254 / resolution is the pixel size: 254 pixels per inch give a whole scale.
        res = 254
        desc = {"projection": "UTM", "datum": datum, "parameters": [abs(zone)], "scale": int(round(gt[1] * 10000)),
                "unit": 9001, "model": 1}
        pts = [(0, 0)]
    desc["points"] = []
    for px, ln in pts:
        lat, lon = lonlat(px, ln)
        desc["points"].append({"lat": lat, "lon": float(np.remainder(lon + 180.0, 360.0) - 180.0), "x": px, "y": ln})
    for label, extra in [("save", []), ("save --tiled 64 64 deflate", ["--tiled", "64", "64", "--compression",
                                                                        "deflate"])]:
        bmp = os.path.join(work, name + ".bmp")
        run(["gdal_translate", "-q", "-of", "BMP", path, bmp])
        jf = os.path.join(work, name + ".geo.json")
        with open(jf, "w") as f:
            json.dump(desc, f)
        out = os.path.join(work, name + ".saved.tif")
        if os.path.exists(out):
            os.unlink(out)
        rc, o, e = run([TOOL, "save", bmp, "--georef", jf, "-o", out, "--resolution", str(res)] + extra)
        if rc != 0:
            report("FAIL" if crashed(rc) or os.path.exists(out) else "NOTE", name, label,
                   f"rc={rc} {e.strip()[:160]}")
            continue
        check_clean_gdal(name, label, out)
        b_ds, b_arrs = read_all(bmp)
        compare_pixels(name, label + " vs BMP", b_ds, b_arrs, out)
        compare_georef(name, label, path, out)


def main():
    inputs = []
    for f in sorted(os.listdir(INTEROP) if os.path.isdir(INTEROP) else []):
        if f.endswith((".tif", ".tiff")):
            inputs.append(os.path.join(INTEROP, f))
    inputs += generated()
    for p in inputs:
        if only and only not in p:
            continue
        try:
            sweep(p)
            save_case(p, os.path.basename(p))
        except Exception as e:  # noqa
            report("FAIL", os.path.basename(p), "sweep", f"exception {type(e).__name__}: {e}")
    print(f"{failures} failed", flush=True)
    if not keep:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
