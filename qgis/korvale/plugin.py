"""The plugin object QGIS loads: it only adds the Processing provider, in the
desktop and in qgis_process alike."""

from qgis.core import QgsApplication

from .provider import KorvaleProvider


class KorvalePlugin:
    def __init__(self, iface):
        self.iface = iface
        self.provider = None

    def initProcessing(self):  # noqa: N802
        if self.provider is None:
            self.provider = KorvaleProvider()
            QgsApplication.processingRegistry().addProvider(self.provider)

    def initGui(self):  # noqa: N802
        self.initProcessing()

    def unload(self):
        if self.provider is not None:
            QgsApplication.processingRegistry().removeProvider(self.provider)
            self.provider = None
