#!/usr/bin/env python3
"""The hostile picture files through the release driver, as the user reaches
them: each SVG and the 20000 x 20000 PNG as a theme's file-type icon, the
hidden-frame GIF and the PNG as previews, then twenty sound 4096 x 4096
JPEGs asked at once. Prints, per call, the seconds to its answer and what
it answered; then the driver's peak resident memory and the seconds from
the end of its input to its exit. Not a test: it measures.
Usage: bench/pictures/hostile.py  (after scripts/build.sh release)"""
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DRIVER = os.path.join(TOP, 'build', 'vantorel-driver')
BENCH = os.path.join(TOP, 'build', 'vt-picture-bench')
# A type per hostile icon: the content type of "probe.<ending>" names its icon first.
TYPES = {'convolve.svg': ('txt', 'text-plain'), 'feimage.svg': ('pdf', 'application-pdf'),
         'entity.svg': ('html', 'text-html'), 'glyphs.svg': ('zip', 'application-zip'),
         'css-filter.svg': ('mp3', 'audio-mpeg'), 'use-chain.svg': ('css', 'text-css'),
         'marker.svg': ('json', 'application-json'), 'huge.png': ('png', 'image-png')}


def main():
    root = tempfile.mkdtemp(prefix='vt-hostile-')
    try:
        files = os.path.join(root, 'files')
        names = subprocess.run([BENCH, '--hostile', files], check=True, capture_output=True, text=True).stdout.split()
        icons = os.path.join(root, 'data', 'icons', 'Adwaita', '16x16', 'mimetypes')
        os.makedirs(icons)
        with open(os.path.join(root, 'data', 'icons', 'Adwaita', 'index.theme'), 'w') as f:
            f.write('[Icon Theme]\nName=Adwaita\nDirectories=16x16/mimetypes\n\n[16x16/mimetypes]\nSize=16\nType=Fixed\n')
        for name, (_, icon) in TYPES.items():
            shutil.copy(os.path.join(files, name), os.path.join(icons, icon + os.path.splitext(name)[1]))
        for i in range(20):
            shutil.copy(os.path.join(files, 'sound.jpg'), os.path.join(files, f'photo{i}.jpg'))
        env = dict(os.environ, HOME=root, XDG_CONFIG_HOME=os.path.join(root, 'config'),
                   XDG_DATA_HOME=os.path.join(root, 'data'), XDG_DATA_DIRS='/usr/share', DISPLAY='')
        driver = subprocess.Popen([DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True, bufsize=1)
        next_id = [0]

        def ask(calls):
            start = time.monotonic()
            ids = {}
            for cmd, args, label in calls:
                next_id[0] += 1
                ids[next_id[0]] = label
                driver.stdin.write(json.dumps({'id': next_id[0], 'cmd': cmd, 'args': args}) + '\n')
            driver.stdin.flush()
            while ids:
                line = driver.stdout.readline()
                if not line:
                    sys.exit('the driver ended before it answered')
                got = json.loads(line)
                if got.get('id') in ids:
                    reply = got.get('reply', {})
                    said = 'icon' if reply.get('data') else ('stand-in' if reply.get('success') else reply.get('error'))
                    if isinstance(reply.get('data'), dict):
                        said = 'preview'
                    print(f'{time.monotonic() - start:6.2f} s  {ids.pop(got["id"]):28} {said}')

        for name, (ending, _) in TYPES.items():
            ask([('get_icon', {'path': ending, 'isDir': False}, f'icon {name}')])
        for name in ('hidden.gif', 'huge.png'):
            ask([('get_file_preview', {'path': os.path.join(files, name)}, f'preview {name}')])
        ask([('get_file_preview', {'path': os.path.join(files, f'photo{i}.jpg')}, f'preview photo{i}.jpg') for i in range(20)])
        ended = time.monotonic()
        driver.stdin.close()
        _, status, usage = os.wait4(driver.pid, 0)
        print(f'driver exit {os.waitstatus_to_exitcode(status)} {time.monotonic() - ended:.2f} s after its input ended; '
              f'peak resident memory {usage.ru_maxrss / 1024:.0f} MiB')
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == '__main__':
    main()
