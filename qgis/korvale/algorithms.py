"""The Processing algorithms: GSI DEMs and mesh sheets to a GeoTIFF or COG per
input, to one mosaic, and to web terrain tiles. Each lays out korvale-convert's
command line from its parameters, runs it (converter.py) and hands QGIS the
outputs to add to the project."""

import os
import sys

from qgis.core import (QgsProcessing, QgsProcessingAlgorithm, QgsProcessingContext, QgsProcessingException,
                       QgsProcessingOutputMultipleLayers, QgsProcessingParameterBoolean,
                       QgsProcessingParameterCrs, QgsProcessingParameterEnum, QgsProcessingParameterFile,
                       QgsProcessingParameterFileDestination,
                       QgsProcessingParameterFolderDestination, QgsProcessingParameterMultipleLayers,
                       QgsProcessingParameterNumber, QgsProcessingParameterRasterDestination)
from qgis.PyQt.QtCore import QCoreApplication

from .converter import argument_path, check_ended, run_converter

GEOTIFF_FORMATS = [('GeoTIFF', '--tif'), ('Cloud-Optimized GeoTIFF (COG)', '--cog')]
CODECS = [('deflate', 'DEFLATE (read everywhere)'),
          ('zstd', 'ZSTD (the same heights, a quarter of the work; GDAL 2.3 and later)'),
          ('lerc', 'LERC with ZSTD (smaller; exact after rounding to the product\'s step)')]
SEA_MODES = [('nodata', 'Sea becomes nodata'), ('zero', 'Sea becomes 0 m'),
             ('keep', 'Sea keeps the height the file reads')]
ENCODINGS = ['terrarium', 'terrain-rgb', 'gsi']
TILE_FORMATS = [(None, 'As the encoding has it (WebP; PNG for gsi and for MBTiles)'), ('png', 'PNG'), ('webp', 'WebP (lossless)')]
TILE_SIZES = ['512', '256']


def output_name(input_path):
    """NAME of an input's outputs as the converter forms it: the file's (or a
    zip entry's) name without its last extension, in ASCII lower case. A
    backslash separates only on Windows, as there alone it is no character
    of a name."""
    if sys.platform == 'win32':
        input_path = input_path.replace('\\', '/')
    name = input_path.rsplit('/', 1)[-1]
    if '.' in name:
        name = name[:name.rindex('.')]
    return ''.join(chr(ord(c) + 32) if 'A' <= c <= 'Z' else c for c in name)


def load_on_completion(context, path, name, output):
    details = QgsProcessingContext.LayerDetails(name, context.project(), output)
    context.addLayerToLoadOnCompletion(path, details)


class KorvaleAlgorithm(QgsProcessingAlgorithm):
    INPUT = 'INPUT'
    FOLDER = 'FOLDER'
    OUTPUT = 'OUTPUT'

    def tr(self, text):
        return QCoreApplication.translate('Korvale', text)

    def createInstance(self):  # noqa: N802
        return type(self)()

    def group(self):
        return self.tr('Convert')

    def groupId(self):  # noqa: N802
        return 'convert'

    def flags(self):
        # The converter runs in a process of its own; the thread only waits on it.
        return super().flags() | QgsProcessingAlgorithm.FlagCanCancel

    def add_input(self):
        self.addParameter(QgsProcessingParameterMultipleLayers(
            self.INPUT, self.tr('GSI DEMs: XML files, zips, .mem sheets'),
            QgsProcessing.TypeFile, optional=True))
        # The list's "Add Directory" names every file of a folder, each of
        # which the converter then reads, DEM or not; a folder given as a
        # folder is searched for the names of DEMs alone.
        self.addParameter(QgsProcessingParameterFile(
            self.FOLDER, self.tr('A folder searched below for GSI DEMs'),
            behavior=QgsProcessingParameterFile.Folder, optional=True))

    def input_arguments(self, parameters, context):
        # An input left empty comes as an empty path, which must not become
        # the current directory.
        paths = [path for path in self.parameterAsFileList(parameters, self.INPUT, context) if path]
        folder = self.parameterAsFile(parameters, self.FOLDER, context)
        if folder:
            paths.append(folder)
        if not paths:
            raise QgsProcessingException(self.tr('No input given: choose GSI DEMs, or a folder of them'))
        return [argument_path(path) for path in paths]

    def add_geotiff_parameters(self):
        self.addParameter(QgsProcessingParameterEnum(
            'FORMAT', self.tr('Format'), [label for label, _ in GEOTIFF_FORMATS], defaultValue=0))
        self.addParameter(QgsProcessingParameterCrs(
            'CRS', self.tr('Warp to CRS (empty: the input\'s own geographic CRS)'), optional=True))
        self.addParameter(QgsProcessingParameterEnum(
            'CODEC', self.tr('Compression'), [label for _, label in CODECS], defaultValue=0))
        self.add_sea()
        self.add_latest()

    def add_sea(self):
        self.addParameter(QgsProcessingParameterEnum(
            'SEA', self.tr('Sea'), [label for _, label in SEA_MODES], defaultValue=0))

    def sea_arguments(self, parameters, context):
        return ['--sea', SEA_MODES[self.parameterAsEnum(parameters, 'SEA', context)][0]]

    def add_latest(self):
        self.addParameter(QgsProcessingParameterBoolean(
            'LATEST', self.tr('Only the newest survey of each mesh and product'), defaultValue=False))

    def geotiff_arguments(self, parameters, context):
        arguments = [GEOTIFF_FORMATS[self.parameterAsEnum(parameters, 'FORMAT', context)][1]]
        crs = self.parameterAsCrs(parameters, 'CRS', context)
        if not crs.isValid() and parameters.get('CRS') not in (None, ''):
            raise QgsProcessingException(self.tr('QGIS does not know the CRS {}').format(parameters['CRS']))
        if crs.isValid():
            # The converter takes EPSG codes and PROJ strings; QGIS's own codes
            # (USER:n, a CRS the user defined) mean nothing to it.
            authid = crs.authid()
            arguments += ['--crs', authid if authid.upper().startswith('EPSG:') else crs.toProj()]
        arguments += ['--codec', CODECS[self.parameterAsEnum(parameters, 'CODEC', context)][0]]
        return arguments + self.sea_arguments(parameters, context) + self.latest_arguments(parameters, context)

    def latest_arguments(self, parameters, context):
        return ['--latest'] if self.parameterAsBoolean(parameters, 'LATEST', context) else []


class GeoTiffAlgorithm(KorvaleAlgorithm):
    OUTPUT_LAYERS = 'OUTPUT_LAYERS'

    def name(self):
        return 'geotiff'

    def displayName(self):  # noqa: N802
        return self.tr('GSI DEMs to GeoTIFF')

    def shortHelpString(self):  # noqa: N802
        return self.tr(
            'Converts each GSI XML DEM tile (5 m, 10 m, 1 m; in XML files or GSI\'s zips) and each 50 m mesh '
            'sheet (.mem) to a GeoTIFF or Cloud-Optimized GeoTIFF of its own in the output folder, named after '
            'its file: Float32 metres, nodata -9999. Folders are searched below. Warping from the Tokyo datum '
            'uses GSI\'s grid. A re-run skips the outputs that are up to date. Runs korvale-convert.')

    def initAlgorithm(self, config=None):  # noqa: N802
        self.add_input()
        self.add_geotiff_parameters()
        self.addParameter(QgsProcessingParameterFolderDestination(self.OUTPUT, self.tr('Output folder')))
        self.addOutput(QgsProcessingOutputMultipleLayers(self.OUTPUT_LAYERS, self.tr('GeoTIFFs')))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        folder = self.parameterAsString(parameters, self.OUTPUT, context)
        arguments = self.geotiff_arguments(parameters, context)
        arguments += ['--output-dir', argument_path(folder)] + self.input_arguments(parameters, context)
        result = run_converter(arguments, feedback)
        check_ended(result)
        if result.cancelled:
            return {}
        layers = []
        for path in result.converted_paths():
            name = output_name(path)
            tif = os.path.join(folder, name + '.tif')
            if os.path.isfile(tif) and tif not in layers:
                layers.append(tif)
                load_on_completion(context, tif, name, self.OUTPUT_LAYERS)
        return {self.OUTPUT: folder, self.OUTPUT_LAYERS: layers}


class MosaicAlgorithm(KorvaleAlgorithm):
    def name(self):
        return 'mosaic'

    def displayName(self):  # noqa: N802
        return self.tr('GSI DEMs to one mosaic')

    def shortHelpString(self):  # noqa: N802
        return self.tr(
            'Merges GSI XML DEM tiles or 50 m mesh sheets into one GeoTIFF or Cloud-Optimized GeoTIFF, each '
            'input at its exact place on the common lattice, no resampling, nodata where none lies. Inputs '
            'on different lattices or of different products are refused and named. Runs korvale-convert.')

    def initAlgorithm(self, config=None):  # noqa: N802
        self.add_input()
        self.add_geotiff_parameters()
        self.addParameter(QgsProcessingParameterRasterDestination(self.OUTPUT, self.tr('Mosaic')))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        mosaic = self.parameterAsOutputLayer(parameters, self.OUTPUT, context)
        arguments = self.geotiff_arguments(parameters, context)
        # The manifest (and --latest's lists) go beside the mosaic.
        arguments += ['--merge', argument_path(mosaic), '--output-dir', argument_path(os.path.dirname(mosaic) or '.')]
        result = run_converter(arguments + self.input_arguments(parameters, context), feedback, inputs_share=50)
        check_ended(result)
        if result.cancelled:
            return {}
        if not os.path.isfile(mosaic):
            raise QgsProcessingException(self.tr('The mosaic was not written: {}').format(mosaic))
        return {self.OUTPUT: mosaic}


class TerrainTilesAlgorithm(KorvaleAlgorithm):
    def name(self):
        return 'terraintiles'

    def displayName(self):  # noqa: N802
        return self.tr('GSI DEMs to terrain tiles')

    def shortHelpString(self):  # noqa: N802
        return self.tr(
            'Makes web terrain tiles in Web Mercator of all inputs (GSI XML DEMs, zips, 50 m mesh sheets, '
            'single-band GeoTIFF DEMs): Terrarium, Mapbox Terrain-RGB or GSI\'s own encoding, in one PMTiles '
            'or MBTiles file. Where inputs overlap the finer product wins, then the newer survey. An MBTiles '
            'output is added to the project. Runs korvale-convert.')

    def initAlgorithm(self, config=None):  # noqa: N802
        self.add_input()
        self.addParameter(QgsProcessingParameterEnum(
            'ENCODING', self.tr('Height encoding'), ENCODINGS, defaultValue=0))
        self.addParameter(QgsProcessingParameterEnum(
            'TILE_FORMAT', self.tr('Tile format'), [label for _, label in TILE_FORMATS], defaultValue=0))
        self.addParameter(QgsProcessingParameterEnum(
            'TILE_SIZE', self.tr('Tile size (pixels)'), TILE_SIZES, defaultValue=0))
        for key, label in (('ZOOM_MIN', 'Lowest zoom'), ('ZOOM_MAX', 'Highest zoom')):
            self.addParameter(QgsProcessingParameterNumber(
                key, self.tr(label + ' (empty: 0 to the finest input\'s natural zoom)'),
                QgsProcessingParameterNumber.Integer, optional=True, minValue=0, maxValue=30))
        self.addParameter(QgsProcessingParameterBoolean(
            'NODATA_ALPHA', self.tr('Cells without a value transparent (not 0 m)'), defaultValue=False))
        self.add_sea()
        self.add_latest()
        self.addParameter(QgsProcessingParameterFileDestination(
            self.OUTPUT, self.tr('Tiles'), self.tr('PMTiles (*.pmtiles);;MBTiles (*.mbtiles)')))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        tiles = self.parameterAsFileOutput(parameters, self.OUTPUT, context)
        if not tiles.lower().endswith(('.pmtiles', '.mbtiles')):
            raise QgsProcessingException(self.tr('The tiles go into a .pmtiles or .mbtiles file: {}').format(tiles))
        arguments = ['--tiles', argument_path(tiles), '--output-dir', argument_path(os.path.dirname(tiles) or '.'),
                     '--encoding', ENCODINGS[self.parameterAsEnum(parameters, 'ENCODING', context)],
                     '--tile-size', TILE_SIZES[self.parameterAsEnum(parameters, 'TILE_SIZE', context)]]
        tile_format = TILE_FORMATS[self.parameterAsEnum(parameters, 'TILE_FORMAT', context)][0]
        if not tile_format and tiles.lower().endswith('.mbtiles'):
            # GDAL's MBTiles driver (which QGIS reads them with) takes WebP
            # tiles for 256 pixels whatever their size; PNG it measures.
            tile_format = 'png'
        if tile_format:
            arguments += ['--tile-format', tile_format]
        zooms = [parameters.get(key) for key in ('ZOOM_MIN', 'ZOOM_MAX')]
        given = [zoom is not None and zoom != '' for zoom in zooms]
        if any(given):
            if not all(given):
                raise QgsProcessingException(self.tr('Give both zooms, or neither'))
            low, high = (self.parameterAsInt(parameters, key, context) for key in ('ZOOM_MIN', 'ZOOM_MAX'))
            arguments += ['--zoom', '{}-{}'.format(low, high)]
        if self.parameterAsBoolean(parameters, 'NODATA_ALPHA', context):
            arguments.append('--nodata-alpha')
        arguments += self.sea_arguments(parameters, context) + self.latest_arguments(parameters, context)
        result = run_converter(arguments + self.input_arguments(parameters, context), feedback, inputs_share=50)
        check_ended(result)
        if result.cancelled:
            return {}
        if not os.path.isfile(tiles):
            raise QgsProcessingException(self.tr('The tiles were not written: {}').format(tiles))
        if tiles.lower().endswith('.mbtiles'):
            load_on_completion(context, tiles, os.path.splitext(os.path.basename(tiles))[0], self.OUTPUT)
        return {self.OUTPUT: tiles}
