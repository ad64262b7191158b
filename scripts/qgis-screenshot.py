"""Run by QGIS at start (qgis --code): opens the GeoTIFF algorithm's dialog
with the sample sheets as its inputs, then grabs the whole screen into
KORVALE_SHOT and quits. scripts/qgis-screenshot.sh sets the scene."""

import os

import processing
from qgis.core import QgsApplication
from qgis.PyQt.QtCore import QTimer
from qgis.utils import iface

samples = os.environ['KORVALE_SAMPLES']
shown = {}


def open_dialog():
    # No window manager under Xvfb: the main window is laid over the screen by hand.
    iface.mainWindow().setGeometry(QgsApplication.primaryScreen().geometry())
    dialog = processing.createAlgorithmDialog('korvale:geotiff', {
        # The sheets: filled in from a script, the field keeps only the files
        # QGIS opens as layers (GDAL reads .mem sheets; zips and folders
        # picked by hand stay).
        'INPUT': sorted(os.path.join(samples, name) for name in os.listdir(samples) if name.endswith('.mem')),
        'FORMAT': 1, 'CRS': 'EPSG:6677', 'SEA': 0, 'OUTPUT': '/tmp/geotiff'})
    dialog.resize(900, 640)
    dialog.move(190, 170)
    dialog.show()
    shown['dialog'] = dialog
    QTimer.singleShot(4000, shoot)


def shoot():
    QgsApplication.primaryScreen().grabWindow(0).save(os.environ['KORVALE_SHOT'])
    shown['dialog'].close()
    QgsApplication.exit(0)


QTimer.singleShot(4000, open_dialog)
