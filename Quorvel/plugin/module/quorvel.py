"""Quorvel for scripts: the repository state of an open font, its versions, loading a version, and what a
version changed.

    import quorvel, quorvel_host
    font = quorvel_host.font()
    if quorvel.qv_document_state_of_font(font) == quorvel.OPERATIONAL:
        record = quorvel.qv_available_records_for_font(font)[0]      # newest first
        changes = quorvel.qv_glyph_changeset_of_record(record, font)   # {Glyph: [Layer, ...]}
        quorvel.qv_load_version_for_record(font, record, lambda version, error: print(version or error))

Fonts, glyphs and layers are those of the host's module quorvel_host. Records and versions are plain values: two
records are the same when their commit.id and filePath are. A changeset answers None until the plug-in has
computed it (the versions palette does so for the versions it lists).
"""

import datetime as _datetime

import quorvel_host as _host

UNKNOWN, NO_FILE, NO_REPOSITORY, ERROR, OPERATIONAL = range(5)
"""The document states of qv_document_state_of_font (UNKNOWN also for a font without a session)."""

ADDED, MODIFIED = 2, 3
"""The "status" of a glyph or layer in a raw changeset, as quorvelStatus numbers them."""


class _Value:
    __slots__ = ("_values",)

    def __init__(self, values):
        self._values = values

    def __repr__(self):
        return self._values["description"]

    def __str__(self):
        return self._values["description"]


class Signature(_Value):
    """Who made a commit and when."""

    __slots__ = ()

    @property
    def name(self):
        return self._values["name"]

    @property
    def emailAddress(self):
        return self._values["emailAddress"]

    @property
    def date(self):
        """A datetime in UTC."""
        return _datetime.datetime.fromtimestamp(self._values["date"], _datetime.timezone.utc)


class Commit(_Value):
    __slots__ = ()

    @property
    def id(self):
        """The commit id: 40 lower-case hexadecimal digits."""
        return self._values["id"]

    @property
    def summary(self):
        return self._values["summary"]

    @property
    def author(self):
        return Signature(self._values["author"])

    @property
    def committer(self):
        return Signature(self._values["committer"])


class Record(_Value):
    """A version of a font's file: a commit and the file's path in the repository."""

    __slots__ = ()

    @property
    def commit(self):
        return Commit(self._values["commit"])

    @property
    def filePath(self):
        return self._values["filePath"]

    def _arguments(self):
        return (self._values["commit"]["id"], self._values["filePath"])


class _FontLease:
    """Keeps a version's font readable while a Version or one of its fonts, glyphs or layers lives."""

    __slots__ = ("id",)

    def __init__(self, font_id):
        self.id = font_id

    def __del__(self):
        try:
            _host.call("GSFont.releaseReadOnly", self.id)
        except Exception:
            pass  # the host is going away


class _VersionFont(_host.Font):
    """A version's font: read like an open font; it cannot be edited or saved."""

    __slots__ = ("_lease",)

    def __init__(self, lease):
        super().__init__(lease.id)
        self._lease = lease


class Version(_Value):
    """A record whose font the plug-in has loaded (the font itself is not open as a document)."""

    __slots__ = ("_lease",)

    def __init__(self, values):
        super().__init__(values)
        self._lease = _FontLease(values["font"])

    @property
    def record(self):
        return Record(self._values["record"])

    @property
    def font(self):
        """The version's font, read-only; versions of one record loaded while the plug-in keeps the font have
        equal fonts."""
        return _VersionFont(self._lease)


def _font_id(font):
    if not isinstance(font, _host.Font):
        raise TypeError("expected a font of quorvel_host, got %r" % (font,))
    return font._id


def _record_arguments(record):
    if not isinstance(record, Record):
        raise TypeError("expected a Record, got %r" % (record,))
    return record._arguments()


def qv_document_state_of_font(font):
    """UNKNOWN (also without a session), NO_FILE, NO_REPOSITORY, ERROR or OPERATIONAL."""
    return _host.call("QuorvelInterface.documentStateOfFont", _font_id(font))


def qv_active_version_of_font(font):
    """The version the font's window compares with, or None."""
    values = _host.call("QuorvelInterface.activeVersionOfFont", _font_id(font))
    return Version(values) if values is not None else None


def qv_available_records_for_font(font):
    """The versions the font's window has listed so far, newest first; None without a session."""
    values = _host.call("QuorvelInterface.availableRecordsForFont", _font_id(font))
    return [Record(value) for value in values] if values is not None else None


def qv_load_version_for_record(font, record, callback):
    """Loads the record's font (it does not become the window's compared version): True, and callback(version,
    None) or callback(None, error text) runs on the main thread once loading ends; False without a session, and
    the callback never runs."""
    if not callable(callback):
        raise TypeError("the callback takes a version and an error text")
    font_id, arguments = _font_id(font), _record_arguments(record)
    # Only a font with a session lists records (an empty list included).
    if _host.call("QuorvelInterface.availableRecordsForFont", font_id) is None:
        return False

    def done(values, error):
        if values is None and error is None:
            return  # not started after all: the session went away
        callback(Version(values) if values is not None else None, error)

    _host.call_async("QuorvelInterface.loadVersionForRecord", done, font_id, *arguments)
    return True


def _live_object(font, values):
    if values is None:
        return None
    glyph = _host.Glyph(font, values["glyph"])
    return _host.Layer(glyph, values["layer"]) if "layer" in values else glyph


def _info(font, values):
    info = {key: value for key, value in values.items() if key != "liveObject"}
    if "liveObject" in values:
        info["liveObject"] = _live_object(font, values["liveObject"])
    return info


def qv_raw_glyph_changeset_of_record(record, font):
    """{glyph name: {"info": info, "layers": {layer key: info}}}, where an info holds "status" (ADDED or
    MODIFIED), "sourceColorIndex" (the label colour it had, 0 to 11, when it had one) and "liveObject" (the open
    font's glyph or layer, when it has one); None until the changeset is computed."""
    values = _host.call("QuorvelInterface.rawGlyphChangesetOfRecord", *_record_arguments(record), _font_id(font))
    if values is None:
        return None
    return {
        name: {
            "info": _info(font, entry["info"]),
            "layers": {key: _info(font, layer) for key, layer in entry["layers"].items()},
        }
        for name, entry in values.items()
    }


def qv_glyph_changeset_of_record(record, font):
    """{Glyph: [Layer, ...]}: each changed glyph the open font has, with its changed layers in sorted order;
    None until the changeset is computed."""
    values = _host.call("QuorvelInterface.glyphChangesetOfRecord", *_record_arguments(record), _font_id(font))
    if values is None:
        return None
    changes = {}
    for entry in values:
        glyph = _host.Glyph(font, entry["glyph"])
        changes.setdefault(glyph, [_host.Layer(glyph, layer) for layer in entry["layers"]])
    return changes
