"""The plugin's algorithms inside QGIS as the desktop runs them (PyQGIS with
QGIS's own Processing, the system's Python): the progress they report, a
cancel through the algorithm's feedback, and where the provider finds the
converter.
    feedback_test.py CONVERT MEMGEN PLUGINS SAMPLES WORK"""

import fcntl
import importlib.util
import os
import shutil
import subprocess
import sys
import unittest

CONVERT, MEMGEN, PLUGINS, SAMPLES, WORK = (os.path.abspath(arg) for arg in sys.argv[1:6])
del sys.argv[1:6]
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
# A profile of our own: the settings this test writes stay in it.
os.environ['HOME'] = os.path.join(WORK, 'home')
# QGIS takes a layer below the temporary directory for a temporary one and
# names it as the algorithm does, not after its file: the temporary directory
# of our own keeps the names the same wherever the build lies (under /tmp too).
os.environ['TMPDIR'] = os.path.join(WORK, 'tmp')
os.makedirs(os.environ['TMPDIR'])
sys.path.insert(0, '/usr/share/qgis/python/plugins')  # Processing's own plugin
sys.path.insert(0, PLUGINS)

from qgis.core import (QgsApplication, QgsProcessingContext, QgsProcessingFeedback,  # noqa: E402
                       QgsProcessingOutputLayerDefinition, QgsProject)

APP = QgsApplication([], False)
APP.initQgis()
from processing.core.Processing import Processing  # noqa: E402
from processing.core.ProcessingConfig import ProcessingConfig  # noqa: E402
from processing.gui.Postprocessing import handleAlgorithmResults  # noqa: E402

Processing.initialize()
from korvale.converter import CONVERTER_SETTING  # noqa: E402
from korvale.provider import KorvaleProvider  # noqa: E402

PROVIDER = KorvaleProvider()
QgsApplication.processingRegistry().addProvider(PROVIDER)


class Recorder(QgsProcessingFeedback):
    """What an algorithm reports; cancels at the first progress when asked."""

    def __init__(self, cancel_at_first_progress=False):
        super().__init__()
        self.progress, self.infos, self.errors = [], [], []
        self.cancel_at_first_progress = cancel_at_first_progress
        self.progressChanged.connect(self._progressed)

    def _progressed(self, value):
        self.progress.append(value)
        if self.cancel_at_first_progress and value > 0:
            self.cancel()

    def pushInfo(self, text):  # noqa: N802
        self.infos.append(text)

    def reportError(self, text, fatal=False):  # noqa: N802
        self.errors.append(text)


def run(algorithm, parameters, feedback):
    instance = QgsApplication.processingRegistry().createAlgorithmById('korvale:' + algorithm)
    context = QgsProcessingContext()
    context.setProject(QgsProject.instance())
    results, ok = instance.run(parameters, context, feedback)
    return results, ok, context


def sample(name):
    return os.path.join(SAMPLES, name)


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(top, name), folder)
                  for top, _, names in os.walk(folder) for name in names)


def pipe_capacity():
    reader, writer = os.pipe()
    try:
        return fcntl.fcntl(writer, fcntl.F_GETPIPE_SZ)
    finally:
        os.close(reader)
        os.close(writer)


def long_path_sheets():
    """Sheets deep below folders of long names, so that each input's progress
    line is some 3.4 KB, and enough of them that their lines are over three
    times what the pipe, the reader's buffer and the provider's few queued
    lines hold together. The converter cannot write its last input line, let
    alone begin the mosaic or the tiles, before the provider has read the
    first and cancelled: it must wait at the full pipe, however fast it is."""
    folder = os.path.join(WORK, 'long')
    if not os.path.isdir(folder):
        deep = os.path.join(folder, *(['d' * 240] * 14))
        os.makedirs(deep)
        line = len(deep) + 100
        held = pipe_capacity() + 8192 + 5 * line
        count = max(64, 3 * held // line + 1)
        # 64 sheets to a square, the squares side by side eastwards (one lattice).
        codes = ['53{:02d}{}{}'.format(39 + n // 64, n % 64 // 8, n % 8) for n in range(count)]
        for code in codes:
            subprocess.run([MEMGEN, '--rows', '10', '--code', code, '-o', os.path.join(deep, code + '.mem')],
                           check=True)
    return folder


class Progress(unittest.TestCase):
    def setUp(self):
        ProcessingConfig.setSettingValue(CONVERTER_SETTING, CONVERT)

    def test_each_algorithm_reaches_100(self):
        out = os.path.join(WORK, 'progress')
        # The inputs move the bar in even steps, up to 100 where each input has
        # an output of its own, up to 50 where an output of all of them follows;
        # the end sets 100.
        cases = [
            ('geotiff', {'INPUT': [SAMPLES], 'OUTPUT': os.path.join(out, 'tif')}, 9, 100),
            ('mosaic', {'INPUT': [sample(n) for n in ('533935.mem', '533936.mem', '533945.mem', '533946.mem')],
                        'OUTPUT': os.path.join(out, 'four.tif')}, 4, 50),
            ('terraintiles', {'INPUT': [sample('533945.mem'), sample('533946.mem')],
                              'OUTPUT': os.path.join(out, 'two.mbtiles')}, 2, 50),
        ]
        for algorithm, parameters, inputs, share in cases:
            with self.subTest(algorithm):
                feedback = Recorder()
                results, ok, context = run(algorithm, parameters, feedback)
                self.assertTrue(ok, feedback.errors)
                self.assertEqual(feedback.progress[-1], 100)
                self.assertEqual(feedback.progress, sorted(feedback.progress))
                steps = sorted({round(share * k / inputs, 1) for k in range(1, inputs + 1)} | {100})
                self.assertEqual(sorted({round(p, 1) for p in feedback.progress}), steps)
                self.assertIn('{} converted, 0 failed, 0 up to date'.format(inputs), ' '.join(feedback.infos))

    def test_outputs_go_to_the_project(self):
        # Through Processing's own post-processing, which the dialog runs; the
        # mosaic's destination as the dialog hands it over, to be opened.
        out = os.path.join(WORK, 'project')
        names = ['533945', 'fg-gml-5339-36-25-dem5a-20161001', 'fg-gml-5339-36-26-dem5a-20161001',
                 'fg-gml-5339-36-35-dem5a-20161001', 'fg-gml-5339-36-36-dem5a-20161001']
        mosaic = os.path.join(out, 'two.tif')
        cases = [
            ('geotiff', {'INPUT': [sample('533945.mem'), sample('FG-GML-5339-36-DEM5A.zip')],
                         'OUTPUT': os.path.join(out, 'each')},
             {os.path.join(out, 'each', name + '.tif'): name for name in names}),
            ('mosaic', {'INPUT': [sample('533945.mem'), sample('533946.mem')],
                        'OUTPUT': QgsProcessingOutputLayerDefinition(mosaic, QgsProject.instance())},
             {mosaic: 'two'}),
            ('terraintiles', {'INPUT': [sample('533945.mem')], 'OUTPUT': os.path.join(out, 'one.mbtiles')},
             {os.path.join(out, 'one.mbtiles'): 'one'}),
            ('terraintiles', {'INPUT': [sample('533945.mem')], 'OUTPUT': os.path.join(out, 'one.pmtiles')}, {}),
        ]
        # Names the converter forms NAME of in its own way: the case of ASCII
        # letters alone folded, the last extension cut, a backslash kept.
        odd = os.path.join(WORK, 'odd')
        os.makedirs(odd)
        for name in ('Sheet.Two.MEM', 'back\\slash.mem', 'Ähnlich.mem', 'noextension'):
            shutil.copy(sample('533925.mem'), os.path.join(odd, name))
        cases.append(('geotiff', {'INPUT': [os.path.join(odd, name) for name in sorted(os.listdir(odd))],
                                  'OUTPUT': os.path.join(out, 'odd')},
                      {os.path.join(out, 'odd', name + '.tif'): name
                       for name in ('sheet.two', 'back\\slash', 'Ähnlich', 'noextension')}))
        for algorithm, parameters, expected in cases:
            with self.subTest(algorithm):
                QgsProject.instance().clear()
                feedback = Recorder()
                instance = QgsApplication.processingRegistry().createAlgorithmById('korvale:' + algorithm)
                context = QgsProcessingContext()
                context.setProject(QgsProject.instance())
                results, ok = instance.run(parameters, context, feedback)
                self.assertTrue(ok, feedback.errors)
                self.assertTrue(handleAlgorithmResults(instance, context, feedback))
                layers = QgsProject.instance().mapLayers().values()
                # The names as QGIS's "prefer the file name" setting has them (its
                # default): the file's name up to its first dot.
                self.assertEqual({layer.source(): layer.name() for layer in layers},
                                 {source: name.split('.')[0] for source, name in expected.items()})
                self.assertTrue(all(layer.isValid() for layer in layers))
        QgsProject.instance().clear()


class Cancel(unittest.TestCase):
    def setUp(self):
        ProcessingConfig.setSettingValue(CONVERTER_SETTING, CONVERT)

    def cancelled_run(self, algorithm, out, parameters):
        feedback = Recorder(cancel_at_first_progress=True)
        results, ok, context = run(algorithm, dict(parameters, INPUT=[long_path_sheets()]), feedback)
        log = '\n'.join(feedback.infos)
        self.assertIn('Stopped by SIGINT', log)
        self.assertNotIn('converted, 0 failed', log)  # the converter's end line never came
        self.assertLess(feedback.progress[-1], 100)
        self.assertEqual(results, {})
        self.assertEqual(list(context.layersToLoadOnCompletion()), [])
        return log

    def test_an_output_of_all_inputs_leaves_nothing(self):
        for algorithm, name in (('mosaic', 'all.tif'), ('terraintiles', 'all.pmtiles'), ('terraintiles', 'all.mbtiles')):
            with self.subTest(name):
                out = os.path.join(WORK, 'cancel', name)
                os.makedirs(out)
                self.cancelled_run(algorithm, out, {'OUTPUT': os.path.join(out, name)})
                self.assertEqual(files_below(out), [])

    def test_geotiffs_left_are_whole(self):
        # The converter's workers may finish inputs whose lines still wait in
        # the pipe: what the stop leaves is whole GeoTIFFs, the bytes a run to
        # the end writes, and no scratch file.
        out = os.path.join(WORK, 'cancel', 'each')
        self.cancelled_run('geotiff', out, {'OUTPUT': out})
        whole = os.path.join(WORK, 'cancel', 'whole')
        subprocess.run([CONVERT, '--progress', 'none', '--tif', '--output-dir', whole, long_path_sheets()], check=True)
        left = [name for name in files_below(out) if name != 'korvale-manifest.tsv']
        self.assertTrue(set(left) <= set(files_below(whole)), left)
        for name in left:
            with open(os.path.join(out, name), 'rb') as a, open(os.path.join(whole, name), 'rb') as b:
                self.assertTrue(a.read() == b.read(), name)


def load_converter_module(folder):
    """The provider's converter module as installed in FOLDER (it finds the
    package's converter relative to itself)."""
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(PLUGINS, 'korvale', 'converter.py'), folder)
    spec = importlib.util.spec_from_file_location('converter_in_' + str(abs(hash(folder))),
                                                  os.path.join(folder, 'converter.py'))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class FindingTheConverter(unittest.TestCase):
    def test_the_setting_then_the_package_then_path(self):
        base = os.path.join(WORK, 'finding')
        packaged = load_converter_module(os.path.join(base, 'root/usr/share/qgis/python/plugins/korvale'))
        package_program = os.path.join(base, 'root/usr/bin/korvale-convert')
        os.makedirs(os.path.dirname(package_program))
        os.symlink(CONVERT, package_program)
        unpackaged = load_converter_module(os.path.join(base, 'zip/profile/python/plugins/korvale'))
        on_path = os.path.join(base, 'path')
        os.makedirs(on_path)
        os.symlink(CONVERT, os.path.join(on_path, 'korvale-convert'))
        empty = os.path.join(base, 'empty')
        os.makedirs(empty)
        not_a_program = os.path.join(SAMPLES, '533945.mem')
        cases = [
            ('the setting first', packaged, CONVERT, on_path, CONVERT),
            ('beside the package', packaged, '', on_path, package_program),
            ('on PATH', unpackaged, '', on_path, os.path.join(on_path, 'korvale-convert')),
            ('nowhere', unpackaged, '', empty, 'korvale-convert was not found'),
            ('a setting that is no program', packaged, not_a_program, on_path,
             'no program that can be run: ' + not_a_program),
        ]
        saved_path = os.environ['PATH']
        try:
            for what, module, setting, path, expected in cases:
                with self.subTest(what):
                    ProcessingConfig.setSettingValue(CONVERTER_SETTING, setting)
                    os.environ['PATH'] = path
                    try:
                        found = module.find_converter()
                    except module.QgsProcessingException as error:
                        found = str(error)
                    if os.path.isabs(expected):
                        self.assertEqual(found, expected)
                    else:
                        self.assertIn(expected, found)
        finally:
            os.environ['PATH'] = saved_path


if __name__ == '__main__':
    status = unittest.main(exit=False, verbosity=2).result.wasSuccessful()
    APP.exitQgis()
    sys.exit(0 if status else 1)
