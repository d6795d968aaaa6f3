#!/usr/bin/python3
"""Serves the page's folder as it is meant to be served: each file sent in
its precompressed form (FILE.br, else FILE.gz, made by the build) with
Content-Encoding when the browser accepts that encoding, else as it is.

    web/serve.py [--port 8000] [--directory build-web/site]
"""

import argparse
import functools
import http.server
import os

# The encodings the build makes, best first.
ENCODINGS = [('br', '.br'), ('gzip', '.gz')]


def accepted(header):
    """The encodings an Accept-Encoding header allows (q above 0)."""
    allowed = set()
    for item in (header or '').split(','):
        name, _, params = item.strip().partition(';')
        q = 1.0
        for param in params.split(';'):
            key, _, value = param.strip().partition('=')
            if key == 'q':
                try:
                    q = float(value)
                except ValueError:
                    q = 0.0
        if name and q > 0:
            allowed.add(name.lower())
    return allowed


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript',
                      '.CAS': 'text/plain', '.CA': 'text/plain'}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isfile(path):
            allowed = accepted(self.headers.get('Accept-Encoding'))
            for encoding, suffix in ENCODINGS:
                if encoding in allowed and os.path.isfile(path + suffix):
                    return self.send_encoded(path, path + suffix, encoding)
        return super().send_head()

    def send_encoded(self, path, encoded, encoding):
        f = open(encoded, 'rb')
        try:
            stat = os.fstat(f.fileno())
            self.send_response(200)
            self.send_header('Content-Type', self.guess_type(path))
            self.send_header('Content-Encoding', encoding)
            self.send_header('Content-Length', str(stat.st_size))
            self.send_header('Vary', 'Accept-Encoding')
            self.send_header('Last-Modified', self.date_time_string(int(stat.st_mtime)))
            self.end_headers()
            return f
        except Exception:
            f.close()
            raise

    def end_headers(self):
        # Revalidated on every load: a rebuilt page is seen at once.
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()


class QuietSiteHandler(SiteHandler):
    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--port', type=int, default=8000)
    parser.add_argument('--directory', default='build-web/site')
    args = parser.parse_args()
    handler = functools.partial(SiteHandler, directory=args.directory)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', args.port), handler)
    print(f'Serving the laboratory at http://127.0.0.1:{args.port}/ (Ctrl+C stops it)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
