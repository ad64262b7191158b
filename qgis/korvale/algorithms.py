"""The Processing algorithms: GSI DEMs and mesh sheets to a GeoTIFF or COG per
input, to one mosaic, to web terrain tiles, and to relief maps (per input, a
mosaic's, raster tiles). Each lays out korvale-convert's command line from its
parameters, runs it (converter.py) and hands QGIS the outputs to add to the
project."""

import os
import sys

from qgis.core import (QgsProcessing, QgsProcessingAlgorithm, QgsProcessingContext, QgsProcessingException,
                       QgsProcessingOutputMultipleLayers, QgsProcessingParameterBoolean,
                       QgsProcessingParameterCrs, QgsProcessingParameterDefinition, QgsProcessingParameterEnum,
                       QgsProcessingParameterFile, QgsProcessingParameterFileDestination,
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
TILE_FORMATS = [('png', 'PNG'), ('webp', 'WebP (lossless)')]
TILE_SIZES = ['512', '256']
# The kinds of relief map, and each option of a kind: its parameter, the
# converter's option, its label and the kinds it applies to (the converter
# refuses it with any other).
RELIEF_KINDS = [('hillshade', 'Hillshade'), ('multihillshade', 'Multidirectional hillshade'),
                ('slope', 'Slope (degrees)'), ('cs', 'CS map (curvature and slope)'),
                ('openness', 'Openness (ridges and valleys)')]
# A number's row also holds its default, its range and the decimals the
# dialog shows (None: a whole number).
RELIEF_NUMBERS = [
    ('AZIMUTH', '--azimuth', 'Light from the azimuth, degrees (hillshade)', ('hillshade',), 315, 0, 360, 1),
    ('ALTITUDE', '--altitude', 'Sun\'s altitude, degrees (hillshade, multidirectional hillshade)',
     ('hillshade', 'multihillshade'), 45, 0, 90, 1),
    # Above 0: the converter refuses 0 itself.
    ('Z_FACTOR', '--z-factor', 'Vertical exaggeration (hillshade, multidirectional hillshade)',
     ('hillshade', 'multihillshade'), 1, 0, 1e6, 4),
    ('RADIUS', '--radius', 'Cells looked at along each azimuth (openness)', ('openness',), 10, 1, 1000, None),
]
RELIEF_FLAGS = [
    ('SLOPE_FLOAT', '--relief-float', 'Float32 degrees, not whole degrees in a byte (slope)', ('slope',)),
    ('CS_METRIC', '--cs-metric', 'Slope and curvature per metre, not per cell (CS map)', ('cs',)),
]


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

    def add_input(self, label=None):
        self.addParameter(QgsProcessingParameterMultipleLayers(
            self.INPUT, label or self.tr('GSI DEMs: XML files, zips, .mem sheets'),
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
        self.add_crs(self.tr('Warp to CRS (empty: the input\'s own geographic CRS)'))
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

    def add_crs(self, label):
        self.addParameter(QgsProcessingParameterCrs('CRS', label, optional=True))

    def crs_arguments(self, parameters, context):
        crs = self.parameterAsCrs(parameters, 'CRS', context)
        if not crs.isValid() and parameters.get('CRS') not in (None, ''):
            raise QgsProcessingException(self.tr('QGIS does not know the CRS {}').format(parameters['CRS']))
        if not crs.isValid():
            return []
        # The converter takes EPSG codes and PROJ strings; QGIS's own codes
        # (USER:n, a CRS the user defined) mean nothing to it.
        authid = crs.authid()
        return ['--crs', authid if authid.upper().startswith('EPSG:') else crs.toProj()]

    def geotiff_arguments(self, parameters, context):
        arguments = [GEOTIFF_FORMATS[self.parameterAsEnum(parameters, 'FORMAT', context)][1]]
        arguments += self.crs_arguments(parameters, context)
        arguments += ['--codec', CODECS[self.parameterAsEnum(parameters, 'CODEC', context)][0]]
        return arguments + self.sea_arguments(parameters, context) + self.latest_arguments(parameters, context)

    def take_geotiffs(self, context, result, folder, output):
        """The GeoTIFFs the run wrote or found up to date in FOLDER, each
        added to the project."""
        layers = []
        for path in result.converted_paths():
            name = output_name(path)
            tif = os.path.join(folder, name + '.tif')
            if os.path.isfile(tif) and tif not in layers:
                layers.append(tif)
                load_on_completion(context, tif, name, output)
        return layers

    def add_tile_parameters(self, default_format, of_tiles='', advanced=False):
        parameters = [
            QgsProcessingParameterEnum(
                'TILE_FORMAT', self.tr('Tile format'),
                [self.tr(default_format)] + [label for _, label in TILE_FORMATS], defaultValue=0),
            QgsProcessingParameterEnum('TILE_SIZE', self.tr('Tile size (pixels)'), TILE_SIZES, defaultValue=0)]
        for key, label in (('ZOOM_MIN', 'Lowest zoom'), ('ZOOM_MAX', 'Highest zoom')):
            parameters.append(QgsProcessingParameterNumber(
                key, self.tr(label + of_tiles + ' (empty: 0 to the finest input\'s natural zoom)'),
                QgsProcessingParameterNumber.Integer, optional=True, minValue=0, maxValue=30))
        for parameter in parameters:
            if advanced:
                parameter.setFlags(parameter.flags() | QgsProcessingParameterDefinition.FlagAdvanced)
            self.addParameter(parameter)

    def add_tiles_destination(self, key, label='Tiles', optional=False):
        self.addParameter(QgsProcessingParameterFileDestination(
            key, self.tr(label), self.tr('PMTiles (*.pmtiles);;MBTiles (*.mbtiles)'),
            optional=optional, createByDefault=not optional))

    def tiles_path(self, parameters, key, context):
        tiles = self.parameterAsFileOutput(parameters, key, context)
        if tiles and not tiles.lower().endswith(('.pmtiles', '.mbtiles')):
            raise QgsProcessingException(self.tr('The tiles go into a .pmtiles or .mbtiles file: {}').format(tiles))
        return tiles

    def tile_arguments(self, parameters, context, tiles):
        arguments = ['--tiles', argument_path(tiles),
                     '--tile-size', TILE_SIZES[self.parameterAsEnum(parameters, 'TILE_SIZE', context)]]
        choice = self.parameterAsEnum(parameters, 'TILE_FORMAT', context)
        tile_format = TILE_FORMATS[choice - 1][0] if choice else None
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
        return arguments

    def take_tiles(self, context, tiles, output):
        """Checks that the run wrote TILES; MBTiles go to the project (QGIS
        3.22 cannot show PMTiles)."""
        if not os.path.isfile(tiles):
            raise QgsProcessingException(self.tr('The tiles were not written: {}').format(tiles))
        if tiles.lower().endswith('.mbtiles'):
            load_on_completion(context, tiles, os.path.splitext(os.path.basename(tiles))[0], output)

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
        layers = self.take_geotiffs(context, result, folder, self.OUTPUT_LAYERS)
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
        self.add_tile_parameters('As the encoding has it (WebP; PNG for gsi and for MBTiles)')
        self.addParameter(QgsProcessingParameterBoolean(
            'NODATA_ALPHA', self.tr('Cells without a value transparent (not 0 m)'), defaultValue=False))
        self.add_sea()
        self.add_latest()
        self.add_tiles_destination(self.OUTPUT)

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        tiles = self.tiles_path(parameters, self.OUTPUT, context)
        encoding = ENCODINGS[self.parameterAsEnum(parameters, 'ENCODING', context)]
        arguments = self.tile_arguments(parameters, context, tiles)
        arguments += ['--output-dir', argument_path(os.path.dirname(tiles) or '.'), '--encoding', encoding]
        if self.parameterAsBoolean(parameters, 'NODATA_ALPHA', context):
            arguments.append('--nodata-alpha')
        arguments += self.sea_arguments(parameters, context) + self.latest_arguments(parameters, context)
        result = run_converter(arguments + self.input_arguments(parameters, context), feedback, inputs_share=50)
        check_ended(result)
        if result.cancelled:
            return {}
        self.take_tiles(context, tiles, self.OUTPUT)
        return {self.OUTPUT: tiles}


class ReliefAlgorithm(KorvaleAlgorithm):
    OUTPUT_LAYERS = 'OUTPUT_LAYERS'
    MOSAIC = 'MOSAIC'
    TILES = 'TILES'

    def name(self):
        return 'relief'

    def displayName(self):  # noqa: N802
        return self.tr('GSI DEMs to relief maps')

    def shortHelpString(self):  # noqa: N802
        return self.tr(
            'Makes a relief map of the ground (hillshade, multidirectional hillshade, slope, CS map or openness) '
            'of GSI XML DEMs, zips, 50 m mesh sheets and single-band GeoTIFF DEMs: a GeoTIFF or COG per input '
            'in a folder, each computed with its neighbours\' cells so that they meet without a seam, or one '
            'map of their mosaic; and raster tiles of the map in a PMTiles or MBTiles file (Web Mercator), in '
            'the same run or alone. The options of the kind chosen are passed; the others are left out. The '
            'maps and an MBTiles file are added to the project. Runs korvale-convert.')

    def initAlgorithm(self, config=None):  # noqa: N802
        self.add_input(self.tr('GSI DEMs (XML files, zips, .mem sheets) or GeoTIFF DEMs'))
        self.addParameter(QgsProcessingParameterEnum(
            'KIND', self.tr('Relief map'), [label for _, label in RELIEF_KINDS], defaultValue=0))
        for key, _, label, _, default, low, high, decimals in RELIEF_NUMBERS:
            number = QgsProcessingParameterNumber(
                key, self.tr(label),
                QgsProcessingParameterNumber.Integer if decimals is None else QgsProcessingParameterNumber.Double,
                defaultValue=default, minValue=low, maxValue=high)
            if decimals is not None:
                number.setMetadata({'widget_wrapper': {'decimals': decimals}})
            self.addParameter(number)
        for key, _, label, _ in RELIEF_FLAGS:
            self.addParameter(QgsProcessingParameterBoolean(key, self.tr(label), defaultValue=False))
        self.addParameter(QgsProcessingParameterEnum(
            'FORMAT', self.tr('Format of the maps'), [label for label, _ in GEOTIFF_FORMATS], defaultValue=0))
        self.add_crs(self.tr('Warp the maps to CRS (empty: the input\'s own CRS; tiles are in Web Mercator)'))
        # The tiles' settings, which the maps pass over, folded away below.
        self.add_tile_parameters('WebP (lossless; PNG for MBTiles)', ' of the tiles', advanced=True)
        self.add_sea()
        self.add_latest()
        # Any of the three, as the converter makes them in one run; none made
        # unless chosen.
        self.addParameter(QgsProcessingParameterFolderDestination(
            self.OUTPUT, self.tr('Maps, one per input (folder)'), optional=True, createByDefault=False))
        self.addParameter(QgsProcessingParameterRasterDestination(
            self.MOSAIC, self.tr('One map of the mosaic of all inputs'), optional=True, createByDefault=False))
        self.add_tiles_destination(self.TILES, self.tr('Relief tiles'), optional=True)
        self.addOutput(QgsProcessingOutputMultipleLayers(self.OUTPUT_LAYERS, self.tr('Maps')))

    def relief_arguments(self, parameters, context):
        kind = RELIEF_KINDS[self.parameterAsEnum(parameters, 'KIND', context)][0]
        arguments = ['--relief', kind]
        for key, option, _, kinds, _, _, _, decimals in RELIEF_NUMBERS:
            if kind in kinds:
                value = (self.parameterAsInt(parameters, key, context) if decimals is None
                         else self.parameterAsDouble(parameters, key, context))
                # repr: the shortest text that reads back as the value, whatever the locale.
                arguments += [option, repr(value)]
        for key, option, _, kinds in RELIEF_FLAGS:
            if kind in kinds and self.parameterAsBoolean(parameters, key, context):
                arguments.append(option)
        return arguments

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        folder = self.parameterAsString(parameters, self.OUTPUT, context)
        mosaic = self.parameterAsOutputLayer(parameters, self.MOSAIC, context)
        tiles = self.tiles_path(parameters, self.TILES, context)
        if folder and mosaic:
            raise QgsProcessingException(self.tr('Choose maps per input or one map of the mosaic, not both'))
        if not (folder or mosaic or tiles):
            raise QgsProcessingException(self.tr('Choose an output: maps per input, a map of the mosaic, or tiles'))
        arguments = self.relief_arguments(parameters, context)
        if folder or mosaic:
            arguments.append(GEOTIFF_FORMATS[self.parameterAsEnum(parameters, 'FORMAT', context)][1])
        if mosaic:
            arguments += ['--merge', argument_path(mosaic)]
        # The converter refuses a CRS when no map takes it: that refusal is the user's.
        arguments += self.crs_arguments(parameters, context)
        if tiles:
            arguments += self.tile_arguments(parameters, context, tiles)
        # The manifest and --latest's lists go into the maps' folder, else beside the mosaic or the tiles.
        arguments += ['--output-dir', argument_path(folder or os.path.dirname(mosaic or tiles) or '.')]
        arguments += self.sea_arguments(parameters, context) + self.latest_arguments(parameters, context)
        result = run_converter(arguments + self.input_arguments(parameters, context), feedback,
                               inputs_share=50 if mosaic or tiles else 100)
        check_ended(result)
        if result.cancelled:
            return {}
        results = {}
        if folder:
            results[self.OUTPUT] = folder
            results[self.OUTPUT_LAYERS] = self.take_geotiffs(context, result, folder, self.OUTPUT_LAYERS)
        if mosaic:
            if not os.path.isfile(mosaic):
                raise QgsProcessingException(self.tr('The map was not written: {}').format(mosaic))
            results[self.MOSAIC] = mosaic
        if tiles:
            self.take_tiles(context, tiles, self.TILES)
            results[self.TILES] = tiles
        return results
