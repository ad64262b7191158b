"""Run by QGIS at start (qgis --code): opens the dialogs of the GeoTIFF and
the relief algorithms in turn with the sample sheets as their inputs, grabs
the whole screen of each into KORVALE_DOCS and quits.
scripts/qgis-screenshot.sh sets the scene."""

import os

import processing
from qgis.core import QgsApplication
from qgis.PyQt.QtCore import QTimer
from qgis.utils import iface

samples = os.environ['KORVALE_SAMPLES']
shown = {}
# The sheets: filled in from a script, the field keeps only the files QGIS
# opens as layers (GDAL reads .mem sheets; zips and folders picked by hand stay).
sheets = sorted(os.path.join(samples, name) for name in os.listdir(samples) if name.endswith('.mem'))
# Each dialog: its algorithm, its values, its file, its place and size.
SHOTS = [
    ('korvale:geotiff', {'INPUT': sheets, 'FORMAT': 1, 'CRS': 'EPSG:6677', 'SEA': 0, 'OUTPUT': '/tmp/geotiff'},
     'qgis-dialog.png', (190, 170, 900, 640)),
    ('korvale:relief', {'INPUT': sheets, 'KIND': 3, 'CS_METRIC': True, 'MOSAIC': '/tmp/cs.tif',
                        'TILES': '/tmp/cs.mbtiles'},
     'qgis-relief-dialog.png', (190, 20, 900, 980)),
]


def open_dialog():
    # No window manager under Xvfb: the main window is laid over the screen by hand.
    iface.mainWindow().setGeometry(QgsApplication.primaryScreen().geometry())
    algorithm, values, _, (x, y, width, height) = SHOTS[len(shown)]
    dialog = processing.createAlgorithmDialog(algorithm, values)
    # Placed once shown: showing restores the place the last dialog closed at.
    dialog.show()
    dialog.resize(width, height)
    dialog.move(x, y)
    shown[algorithm] = dialog
    QTimer.singleShot(4000, shoot)


def shoot():
    algorithm, _, name, _ = SHOTS[len(shown) - 1]
    QgsApplication.primaryScreen().grabWindow(0).save(os.path.join(os.environ['KORVALE_DOCS'], name))
    shown[algorithm].close()
    if len(shown) < len(SHOTS):
        QTimer.singleShot(1000, open_dialog)
    else:
        QgsApplication.exit(0)


QTimer.singleShot(4000, open_dialog)
