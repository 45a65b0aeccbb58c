"""The exceptions of tiff60vl: the library's error text and the file it concerns."""

import errno as _errno
import os as _os


class Error(Exception):
    """A failure of the chart library. ``text`` is the library's error text, ``path`` the file."""

    def __init__(self, text, path=None, line=None, status=None):
        super().__init__(text)
        self.text = text
        self.path = path
        self.line = line
        self.status = status


class OpenError(Error, OSError):
    """The file could not be opened or read as a TIFF file.

    An ``OSError`` like the ones Python's own ``open`` raises: ``errno`` and ``strerror`` give the system's
    reason where there was one (a missing file raises the ``FileNotFoundError`` subclass, a refused one
    ``PermissionError``), ``filename`` the path; ``text`` keeps the library's own words.
    """

    def __init__(self, text, path=None, errno=None):
        reason = _os.strerror(errno) if errno else None
        OSError.__init__(self, errno, reason or text, path)
        self.text = text
        self.path = path
        self.line = None
        self.status = None

    def __str__(self):
        reason = self.strerror if self.errno else None
        return f"{self.text} ({reason})" if reason and reason not in self.text else self.text

    def __reduce__(self):
        return (_open_error_by_errno, (self.text, self.path, self.errno))


class _FileNotFound(OpenError, FileNotFoundError):
    pass


class _Permission(OpenError, PermissionError):
    pass


class _IsADirectory(OpenError, IsADirectoryError):
    pass


_BY_ERRNO = {_errno.ENOENT: _FileNotFound, _errno.EACCES: _Permission, _errno.EPERM: _Permission,
             _errno.EISDIR: _IsADirectory}

# The library numbers system errors as the platform it was first written for did (2 file not found,
# 3 path not found, 5 access denied, ...); Python speaks errno.
_SYSTEM_TO_ERRNO = {2: _errno.ENOENT, 3: _errno.ENOENT, 5: _errno.EACCES, 8: _errno.ENOMEM, 32: _errno.EBUSY,
                    80: _errno.EEXIST, 87: _errno.EINVAL, 23: _errno.EIO, 25: _errno.EIO, 38: _errno.EIO}


def _open_error_by_errno(text, path, number):
    return _BY_ERRNO.get(number, OpenError)(text, path, number)


def _open_error(text, path, system_error):
    """The OpenError of a failed open, of the OSError subclass its system error names."""
    number = _SYSTEM_TO_ERRNO.get(system_error)
    # One number stands for both a refused file and a folder given as a file.
    if number == _errno.EACCES and path is not None and _os.path.isdir(path):
        number = _errno.EISDIR
    return _open_error_by_errno(text, path, number)


class NotAChartError(Error):
    """The file is a TIFF file but carries neither a chart header nor a GeoTIFF georeference."""


class NoGeoreferenceError(Error):
    """The chart has no georeference to convert coordinates with."""


class WriteError(Error):
    """A chart could not be written; nothing was left at the output path."""


class QarError(Error):
    """A QAR text header could not be parsed (``line`` and ``status`` say where and why) or imported."""
