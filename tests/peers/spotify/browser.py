"""browser.py CA_FILE PAGE_FILE URL: follows the URL's redirects and saves the page they end at."""

import pathlib
import ssl
import sys
import urllib.request

if __name__ == "__main__":
    ca_file, page_file, url = sys.argv[1:]
    with urllib.request.urlopen(url, context=ssl.create_default_context(cafile=ca_file)) as page:
        pathlib.Path(page_file).write_bytes(page.read())
