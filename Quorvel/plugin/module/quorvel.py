"""Quorvel for scripts: the repository state of an open font, its versions, loading a version, what a version
changed, and restoring glyphs and layers from the compared version.

    import quorvel, quorvel_host
    font = quorvel_host.font()
    if quorvel.qv_document_state_of_font(font) == quorvel.OPERATIONAL:
        record = quorvel.qv_available_records_for_font(font)[0]      # newest first
        changes = quorvel.qv_glyph_changeset_of_record(record, font)   # {Glyph: [Layer, ...]}
        quorvel.qv_load_version_for_record(font, record, lambda version, error: print(version or error))

    layer = font.glyphs["a"].layers[0]
    info = quorvel.RestorationInfo.info_for(layer)    # None without a compared version
    plan = quorvel.ComponentIntegrationPlan({"acute": quorvel.INTEGRATE_COMPONENT_GLYPH})
    glyph = quorvel.qv_restore_glyph_as_replacement(info, plan)   # one undo step of the font; None: nothing done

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

USE_BASE_COMPONENT_GLYPH, INTEGRATE_COMPONENT_GLYPH, INTEGRATE_AS_PATHS = 1, 2, 3
"""How a restore treats a component: keep pointing at the open font's glyph of that name, bring the version's
glyph along under a free name, or decompose it to paths."""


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


class ComponentIntegrationPlan:
    """A strategy per component glyph name, and the fallback for every other name."""

    __slots__ = ("strategies", "fallback")

    def __init__(self, strategies=None, fallback=USE_BASE_COMPONENT_GLYPH):
        strategies = dict(strategies or {})
        for name, strategy in strategies.items():
            if not isinstance(name, str):
                raise TypeError("a component glyph name is a str, got %r" % (name,))
            _check_strategy(strategy)
        self.strategies = strategies
        self.fallback = _check_strategy(fallback)

    def __repr__(self):
        return "ComponentIntegrationPlan(%r, fallback=%r)" % (self.strategies, self.fallback)


def _check_strategy(strategy):
    if isinstance(strategy, bool) or strategy not in (1, 2, 3):
        raise ValueError("a strategy is USE_BASE_COMPONENT_GLYPH, INTEGRATE_COMPONENT_GLYPH or INTEGRATE_AS_PATHS, "
                         "not %r" % (strategy,))
    return strategy


class RestorationInfo(_Value):
    """What a restore works on: a layer of an open font with its glyph, and the matching glyph and layer of the
    version the font's window compares with (read-only). Made by info_for only."""

    __slots__ = ("_font", "_lease")

    def __init__(self, font, values):
        super().__init__(values)
        self._font = font
        self._lease = _FontLease(values["restorationFont"])

    @classmethod
    def info_for(cls, layer):
        """The info of a layer of an open font, or None (no compared version, or it lacks the glyph or layer)."""
        return qv_restoration_info_for_layer(layer)

    @property
    def baseFont(self):
        return self._font

    @property
    def baseGlyphName(self):
        return self._values["baseGlyphName"]

    @property
    def baseGlyph(self):
        return _host.Glyph(self._font, self.baseGlyphName)

    @property
    def baseLayer(self):
        return _host.Layer(self.baseGlyph, self._values["baseLayer"])

    @property
    def restorationFont(self):
        return _VersionFont(self._lease)

    @property
    def restorationGlyphName(self):
        return self._values["restorationGlyphName"]

    @property
    def restorationGlyph(self):
        return _host.Glyph(self.restorationFont, self.restorationGlyphName)

    @property
    def restorationLayer(self):
        return _host.Layer(self.restorationGlyph, self._values["restorationLayer"])

    def _arguments(self):
        return (self._font._id, self.baseGlyphName, self._values["baseLayer"], self._values["commit"])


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


def _layer_arguments(layer):
    if not isinstance(layer, _host.Layer):
        raise TypeError("expected a layer of quorvel_host, got %r" % (layer,))
    return (_font_id(layer.glyph.font), layer.glyph.name, layer.id)


def qv_restoration_info_for_layer(layer):
    """The RestorationInfo of a layer of an open font, or None."""
    values = _host.call("QuorvelInterface.restorationInfoForLayer", *_layer_arguments(layer))
    return RestorationInfo(layer.glyph.font, values) if values is not None else None


def _restore(function, info, plan):
    if not isinstance(info, RestorationInfo):
        raise TypeError("expected a RestorationInfo, got %r" % (info,))
    plan = ComponentIntegrationPlan() if plan is None else plan
    if not isinstance(plan, ComponentIntegrationPlan):
        raise TypeError("expected a ComponentIntegrationPlan, got %r" % (plan,))
    return _host.call("QuorvelInterface." + function, *info._arguments(), plan.strategies, plan.fallback)


def _restored_glyph(info, values):
    return _host.Glyph(info.baseFont, values["glyph"]) if values is not None else None


def _restored_layer(info, values):
    return _host.Layer(_host.Glyph(info.baseFont, values["glyph"]), values["layer"]) if values is not None else None


def qv_restore_glyph_as_replacement(info, plan=None):
    """Restores the version's glyph in place of the current one, which keeps a free name; what used the current
    glyph as a component uses the restored one. Answers the restored Glyph, or None when nothing was restored (a
    component glyph the plan brings along is missing in the version). Raises RuntimeError when the font's compared
    version changed since the info was made."""
    return _restored_glyph(info, _restore("restoreGlyphAsReplacement", info, plan))


def qv_restore_glyph_as_alternative(info, plan=None):
    """Restores the version's glyph beside the current one under a free name; the restored Glyph, or None."""
    return _restored_glyph(info, _restore("restoreGlyphAsAlternative", info, plan))


def qv_restore_layer_as_replacement(info, plan=None):
    """Restores the version's layer in place of the current layer, which stays as a dated backup layer; the
    restored Layer, or None."""
    return _restored_layer(info, _restore("restoreLayerAsReplacement", info, plan))


def qv_restore_layer_as_backup_layer(info, plan=None):
    """Adds the version's layer as a backup layer named by the version's date; the added Layer, or None."""
    return _restored_layer(info, _restore("restoreLayerAsBackupLayer", info, plan))


def qv_restore_layer_as_background(info, plan=None):
    """Makes the version's layer the current layer's background; the current Layer (whose background changed), or
    None."""
    return _restored_layer(info, _restore("restoreLayerAsBackground", info, plan))
