"""Finding korvale-convert and running it. Its JSON lines (--progress json,
one object a line on stdout) become the algorithm's progress bar and log; a
cancel sends it SIGINT, on which it removes what it had begun and ends."""

import json
import os
import queue
import shlex
import shutil
import signal
import subprocess
import sys
import threading

from qgis.core import QgsProcessingException

try:
    from processing.core.ProcessingConfig import ProcessingConfig
except ImportError:
    ProcessingConfig = None

CONVERTER_SETTING = 'KORVALE_CONVERT'
PROGRAM = 'korvale-convert.exe' if sys.platform == 'win32' else 'korvale-convert'

# The plugin's package installs it in <prefix>/share/qgis/python/plugins/korvale,
# the converter in <prefix>/bin: only the relative way is known, so a package
# unpacked anywhere still finds its own converter.
_BESIDE_PACKAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                               os.pardir, os.pardir, os.pardir, os.pardir, os.pardir, 'bin', PROGRAM)


def _executable(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


def find_converter():
    """The setting when it is set (and then only it), else the package's own
    converter, else the first on PATH."""
    chosen = ProcessingConfig.getSetting(CONVERTER_SETTING) if ProcessingConfig is not None else None
    if chosen:
        if not _executable(chosen):
            raise QgsProcessingException(
                'korvale-convert set in Processing\'s options is no program that can be run: {}'.format(chosen))
        return chosen
    if _executable(_BESIDE_PACKAGE):
        return os.path.normpath(_BESIDE_PACKAGE)
    found = shutil.which(PROGRAM)
    if found:
        return found
    raise QgsProcessingException(
        'korvale-convert was not found: install the package korvale-convert, or set its path in '
        'Processing > Options > Providers > Korvale')


def argument_path(path):
    """A path as an argument: absolute, so that no input or output name that
    begins with "-" is ever taken for an option."""
    return os.path.abspath(path)


class RunResult:
    def __init__(self):
        self.status = None        # the exit status; negative: the signal that ended it
        self.cancelled = False    # we stopped it
        self.inputs = []          # (path, status) of each input line
        self.ended = False        # its end line came
        self.stderr = []          # what it printed on stderr

    def converted_paths(self):
        return [path for path, status in self.inputs if status in ('converted', 'up-to-date')]


_END = object()


def _pump(stream, sink, close):
    for raw in iter(stream.readline, b''):
        sink(raw)
    stream.close()
    close()


def run_converter(arguments, feedback, inputs_share=100):
    """Runs the converter with ARGUMENTS and --progress json. Its inputs move
    the progress bar up to INPUTS_SHARE percent (what is left is an output of
    all inputs that comes after them); its end sets 100."""
    command = [find_converter(), '--progress', 'json'] + list(arguments)
    feedback.pushCommandInfo(subprocess.list2cmdline(command) if sys.platform == 'win32' else shlex.join(command))
    try:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
    except OSError as error:
        raise QgsProcessingException('korvale-convert could not be started: {}'.format(error))

    result = RunResult()
    # A short queue: while lines wait here the converter waits to write more,
    # so its report runs no further ahead of the log than the pipe and these
    # few lines hold, and it cannot end before the log has caught up.
    lines = queue.Queue(maxsize=4)
    keep_stderr = lambda raw: result.stderr.append(raw.decode('utf-8', 'replace').rstrip())  # noqa: E731
    readers = [threading.Thread(target=_pump, args=(process.stdout, lines.put, lambda: lines.put(_END)), daemon=True),
               threading.Thread(target=_pump, args=(process.stderr, keep_stderr, lambda: None), daemon=True)]
    for reader in readers:
        reader.start()
    raw = None
    try:
        while raw is not _END:
            try:
                raw = lines.get(timeout=0.1)
            except queue.Empty:
                raw = None
            if raw is not None and raw is not _END:
                _take_line(raw, feedback, result, inputs_share)
            if raw is not _END and not result.cancelled and feedback.isCanceled():
                result.cancelled = True
                _stop(process)
    except BaseException:
        # Whatever went wrong here, the converter is stopped the way that
        # removes what it had begun, and read to its end so that it can end.
        if not result.cancelled:
            _stop(process)
        while raw is not _END:
            raw = lines.get()
        raise
    finally:
        for reader in readers:
            reader.join()
        result.status = process.wait()
    return result


def _stop(process):
    if sys.platform == 'win32':
        process.terminate()
    else:
        process.send_signal(signal.SIGINT)


def _take_line(raw, feedback, result, inputs_share):
    text = raw.decode('utf-8', 'replace').strip()
    try:
        line = json.loads(text)
    except ValueError:
        line = None
    if not isinstance(line, dict):
        if text:
            feedback.pushDebugInfo(text)
        return
    event = line.get('event')
    if event == 'start':
        feedback.pushInfo('{} inputs, {} outputs'.format(line.get('total'), line.get('outputs')))
    elif event == 'input':
        path, status = line.get('path', ''), line.get('status', '')
        result.inputs.append((path, status))
        feedback.pushInfo('{}: {}'.format(path, status))
        percent = line.get('percent')
        if isinstance(percent, (int, float)):
            feedback.setProgress(min(100.0, percent) * inputs_share / 100.0)
    elif event == 'warning':
        feedback.pushWarning(line.get('text', ''))
    elif event == 'error':
        feedback.reportError(line.get('text', ''), False)
    elif event == 'note':
        feedback.pushInfo(line.get('text', ''))
    elif event == 'stage':
        feedback.setProgress(inputs_share)
        feedback.pushInfo('Writing the {}: {}'.format(line.get('stage', ''), line.get('path', '')))
    elif event == 'stopped':
        feedback.pushInfo('Stopped by {} after {} of {} inputs'.format(
            line.get('signal', ''), line.get('done'), line.get('total')))
    elif event == 'end':
        result.ended = True
        feedback.setProgress(100)
        feedback.pushInfo('{} converted, {} failed, {} up to date in {} s'.format(
            line.get('converted'), line.get('failed'), line.get('up_to_date'), line.get('seconds')))
    # Events and fields this plugin does not know are passed over.


def check_ended(result):
    """Raises when the run ended without doing its work: a usage error, a
    crash, or no input converted. A run stopped by a cancel is no failure."""
    if result.cancelled:
        return
    said = '\n'.join(line for line in result.stderr if line)
    if result.status == 2 or not result.ended:
        raise QgsProcessingException(said or 'korvale-convert ended with status {}'.format(result.status))
    if result.status != 0 and not result.converted_paths():
        raise QgsProcessingException('korvale-convert converted no input:\n' + said)
