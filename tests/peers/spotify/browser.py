"""browser.py CA_FILE PAGE_FILE URL: follows the URL's redirects and saves the page they end at.

A local page may send it on with a refresh, as it would a browser.
"""

import html
import pathlib
import re
import ssl
import sys
import urllib.request

if __name__ == "__main__":
    ca_file, page_file, url = sys.argv[1:]
    if url.startswith("file:"):
        with urllib.request.urlopen(url) as page:
            url = html.unescape(re.search(r'http-equiv="refresh" content="0; url=([^"]*)"', page.read().decode())[1])
    with urllib.request.urlopen(url, context=ssl.create_default_context(cafile=ca_file)) as page:
        pathlib.Path(page_file).write_bytes(page.read())
