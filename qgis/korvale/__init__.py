"""Korvale's QGIS plugin: a Processing provider whose algorithms run korvale-convert."""


def classFactory(iface):  # noqa: N802 (the name QGIS calls)
    from .plugin import KorvalePlugin
    return KorvalePlugin(iface)
