"""Run by QGIS at start (qgis --code, see install_zip_test.sh): installs the
plugin's zip as Plugins > Manage and Install Plugins > Install from ZIP does,
runs its GeoTIFF algorithm on a sample sheet with the outputs loaded as the
dialog loads them, writes what it saw to KORVALE_RESULT as JSON and quits."""

import json
import os
import traceback

import processing
import pyplugin_installer
import qgis.utils
from qgis.core import QgsApplication, QgsProject
from qgis.PyQt.QtCore import QTimer


def install_and_run():
    seen = {}
    try:
        pyplugin_installer.instance().installFromZipFile(os.environ['KORVALE_ZIP'])
        seen['active'] = 'korvale' in qgis.utils.active_plugins
        provider = QgsApplication.processingRegistry().providerById('korvale')
        seen['algorithms'] = sorted(a.id() for a in provider.algorithms()) if provider else []
        seen['plugin_file'] = qgis.utils.sys.modules['korvale'].__file__
        processing.runAndLoadResults('korvale:geotiff', {'INPUT': [os.environ['KORVALE_SHEET']],
                                                         'OUTPUT': os.environ['KORVALE_OUT']})
        seen['layers'] = sorted(layer.source() for layer in QgsProject.instance().mapLayers().values())
    except Exception:  # noqa: BLE001 (the test prints it)
        seen['error'] = traceback.format_exc()
    with open(os.environ['KORVALE_RESULT'], 'w') as result:
        json.dump(seen, result)
    QgsApplication.exit(0)


QTimer.singleShot(2000, install_and_run)
