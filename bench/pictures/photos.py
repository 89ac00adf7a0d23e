#!/usr/bin/env python3
"""Previews of camera photos through the release driver, as the duplicate
panel asks them: ten 48 MP photos of some 16 MB (vt-picture-bench --photo)
one after another, then the ten at once; then the largest file previewed,
the photo padded to kPreviewMaxBytes with APP1 segments (which the JPEG
library keeps in memory as it decodes), and one byte over it. Prints, per
call, the seconds to its answer and what it answered; then the peak and
current resident memory of the driver (which runs the window's commands)
and of each decoder, read from /proc before the driver's input ends.
Not a test: it measures.
Usage: bench/pictures/photos.py  (after scripts/build.sh release)"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DRIVER = os.path.join(TOP, 'build', 'vantorel-driver')
BENCH = os.path.join(TOP, 'build', 'vt-picture-bench')
PREVIEW_MAX_BYTES = 64 << 20  # fileops::kPreviewMaxBytes
COPIES = 10


def padded(photo, size):
    """The photo with APP1 segments after its start marker, `size` bytes in all."""
    pad = size - len(photo)
    segments = []
    while pad > 0:
        body = min(0xFFFF - 2, pad - 4)
        if 0 < pad - 4 - body < 4:
            body -= 4
        segments.append(b'\xFF\xE1' + struct.pack('>H', body + 2) + b'p' * body)
        pad -= body + 4
    return photo[:2] + b''.join(segments) + photo[2:]


def memory(pid):
    """VmHWM and VmRSS of `pid` in MiB."""
    fields = {}
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            key, _, value = line.partition(':')
            if key in ('VmHWM', 'VmRSS'):
                fields[key] = int(value.split()[0]) / 1024
    return fields.get('VmHWM', 0), fields.get('VmRSS', 0)


def children(pid):
    out = []
    for task in os.listdir(f'/proc/{pid}/task'):
        with open(f'/proc/{pid}/task/{task}/children') as f:
            out += [int(p) for p in f.read().split()]
    return out


def main():
    root = tempfile.mkdtemp(prefix='vt-photos-')
    try:
        files = os.path.join(root, 'files')
        os.makedirs(files)
        camera = os.path.join(files, 'camera.jpg')
        subprocess.run([BENCH, '--photo', camera], check=True, capture_output=True)
        with open(camera, 'rb') as f:
            photo = f.read()
        for i in range(COPIES):
            shutil.copy(camera, os.path.join(files, f'photo{i}.jpg'))
        with open(os.path.join(files, 'largest.jpg'), 'wb') as f:
            f.write(padded(photo, PREVIEW_MAX_BYTES))
        with open(os.path.join(files, 'over.jpg'), 'wb') as f:
            f.write(padded(photo, PREVIEW_MAX_BYTES + 1))
        print(f'photo: 8000 x 6000, {len(photo) / 1e6:.1f} MB; load {open("/proc/loadavg").read().split()[:3]}')
        env = dict(os.environ, HOME=root, XDG_CONFIG_HOME=os.path.join(root, 'config'),
                   XDG_DATA_HOME=os.path.join(root, 'data'), XDG_DATA_DIRS='/usr/share', DISPLAY='')
        driver = subprocess.Popen([DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True, bufsize=1)
        next_id = [0]

        def ask(names, label):
            start = time.monotonic()
            ids = {}
            for name in names:
                next_id[0] += 1
                ids[next_id[0]] = name
                request = {'id': next_id[0], 'cmd': 'get_file_preview', 'args': {'path': os.path.join(files, name)}}
                driver.stdin.write(json.dumps(request) + '\n')
            driver.stdin.flush()
            said = {}
            while ids:
                line = driver.stdout.readline()
                if not line:
                    sys.exit('the driver ended before it answered')
                got = json.loads(line)
                if got.get('id') in ids:
                    reply = got.get('reply', {})
                    answer = 'thumbnail' if reply.get('success') else reply.get('error')
                    said[answer] = said.get(answer, 0) + 1
                    ids.pop(got['id'])
            answers = ', '.join(f'{n} {a}' for a, n in said.items())
            print(f'{time.monotonic() - start:6.2f} s  {label:34} {answers}')

        def show_memory(when):
            hwm, rss = memory(driver.pid)
            decoders = [memory(pid) for pid in children(driver.pid)]
            text = ', '.join(f'{h:.0f}/{r:.0f}' for h, r in decoders)
            print(f'{when}: driver peak {hwm:.0f} MiB, now {rss:.0f} MiB; decoders peak/now (MiB): {text}')

        ask(['photo0.jpg'], 'first photo (decoders start)')
        show_memory('after the first photo')
        for i in range(1, COPIES):
            ask([f'photo{i}.jpg'], f'photo{i}.jpg')
        ask([f'photo{i}.jpg' for i in range(COPIES)], f'{COPIES} photos at once')
        show_memory(f'after {2 * COPIES} photos')
        ask(['largest.jpg'], f'largest ({PREVIEW_MAX_BYTES} bytes)')
        ask(['over.jpg'], 'one byte over')
        show_memory('after the largest')
        driver.stdin.close()
        driver.wait()
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == '__main__':
    main()
