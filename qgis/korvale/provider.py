"""The Processing provider "Korvale": its algorithms and its one setting, the
path of korvale-convert (Processing > Options > Providers > Korvale)."""

import os

from qgis.core import QgsProcessingProvider
from qgis.PyQt.QtGui import QIcon

from .algorithms import GeoTiffAlgorithm, MosaicAlgorithm, ReliefAlgorithm, TerrainTilesAlgorithm
from .converter import CONVERTER_SETTING

try:
    from processing.core.ProcessingConfig import ProcessingConfig, Setting
except ImportError:  # Processing's plugin absent: the setting falls back to the other places
    ProcessingConfig = None


class KorvaleProvider(QgsProcessingProvider):
    def load(self):
        if ProcessingConfig is not None:
            ProcessingConfig.settingIcons[self.name()] = self.icon()
            ProcessingConfig.addSetting(Setting(
                self.name(), CONVERTER_SETTING,
                self.tr('korvale-convert (empty: beside the plugin\'s installation, then on PATH)'),
                '', valuetype=Setting.FILE))
            ProcessingConfig.readSettings()
        self.refreshAlgorithms()
        return True

    def unload(self):
        if ProcessingConfig is not None:
            ProcessingConfig.removeSetting(CONVERTER_SETTING)

    def loadAlgorithms(self):  # noqa: N802
        for algorithm in (GeoTiffAlgorithm(), MosaicAlgorithm(), TerrainTilesAlgorithm(), ReliefAlgorithm()):
            self.addAlgorithm(algorithm)

    def id(self):
        return 'korvale'

    def name(self):
        return 'Korvale'

    def longName(self):  # noqa: N802
        return self.tr('Korvale (GSI elevation data)')

    def icon(self):
        return QIcon(os.path.join(os.path.dirname(__file__), 'icon.svg'))

    def supportedOutputRasterLayerExtensions(self):  # noqa: N802
        return ['tif']

    def defaultRasterFileExtension(self):  # noqa: N802
        return 'tif'
