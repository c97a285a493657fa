#!/usr/bin/python3
"""The exported web page in headless Chromium, opened from its file: the
tiles of the deepest level load, and hovering a chosen cell names its picture.

Usage: check_page.py TESSERIX-CLI SOURCE-PICTURE PICTURE-FOLDER
Exits 77 (skipped) when Chromium, its driver or Selenium is missing."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
ROWS, COLS, CELL = 16, 20, 32


def main():
    cli, source, images = sys.argv[1:4]
    if not os.access(cli, os.X_OK):
        print(f"skipped: the batch tool is not built in this tree ({cli})")
        return SKIP
    chromedriver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    if not (shutil.which("chromium") and os.path.exists(chromedriver)):
        print("skipped: chromium and chromium-driver are not installed (scripts/deps.sh installs them)")
        return SKIP
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.action_chains import ActionChains
    except ImportError:
        print("skipped: python3-selenium is not installed (scripts/deps.sh installs it)")
        return SKIP

    work = tempfile.mkdtemp(prefix="tesserix-web-")
    try:
        page = os.path.join(work, "page")
        subprocess.run([cli, "make", "--source", source, "--images", images, "--rows", str(ROWS), "--cols", str(COLS),
                        "--cell-width", str(CELL), "--cell-height", str(CELL), "--seed", "11", "--quiet", "--web", page,
                        "--cells-csv", os.path.join(work, "cells.csv")],
                       check=True, env=dict(os.environ, XDG_CACHE_HOME=os.path.join(work, "cache")))
        # the cell to hover, and its picture as the cell list names it
        col, row = 9, 5
        with open(os.path.join(work, "cells.csv"), encoding="utf-8", newline="") as f:
            line = f.read().split("\r\n")[1 + row * COLS + col].split(",")
        assert line[0] == str(col) and line[1] == str(row), line
        expected = os.path.basename(line[6])

        options = webdriver.ChromeOptions()
        for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    "--window-size=500,400"):
            options.add_argument(arg)
        options.binary_location = shutil.which("chromium")
        driver = webdriver.Chrome(service=Service(chromedriver), options=options)
        try:
            driver.get("file://" + os.path.join(page, "index.html"))
            wait_for(driver, "return !!(window.tesserixViewer && window.tesserixViewer.isOpen && window.tesserixViewer.isOpen())",
                     "the viewer did not open the mosaic")
            # the window shows the whole mosaic at under half its size, so the
            # deepest level comes only with the zoom
            # count the tiles that arrive, then zoom in to the deepest level
            driver.execute_script("""
                window.loadedLevels = {};
                var viewer = window.tesserixViewer;
                viewer.addHandler('tile-loaded', function (e) { window.loadedLevels[e.tile.level] = true; });
                viewer.viewport.zoomTo(viewer.viewport.imageToViewportZoom(2), null, true);
                viewer.viewport.panTo(viewer.viewport.imageToViewportCoordinates(
                    new OpenSeadragon.Point(%d, %d)), true);
            """ % (col * CELL + CELL // 2, row * CELL + CELL // 2))
            deepest = 10  # 640 x 512: 2^10 = 1024 is the first power of two past 640
            wait_for(driver, "return !!window.loadedLevels[%d]" % deepest,
                     "no tile of level %d loaded" % deepest)

            # hover the middle of the cell, found where the viewer draws it now
            x, y = driver.execute_script("""
                var viewer = window.tesserixViewer;
                var p = viewer.viewport.imageToViewerElementCoordinates(new OpenSeadragon.Point(%d, %d));
                var box = viewer.element.getBoundingClientRect();
                return [Math.round(box.left + p.x), Math.round(box.top + p.y)];
            """ % (col * CELL + CELL // 2, row * CELL + CELL // 2))
            body = driver.find_element("tag name", "body")
            ActionChains(driver).move_to_element_with_offset(body, 0, 0).perform()
            ActionChains(driver).move_by_offset(x - body.size["width"] // 2, y - body.size["height"] // 2).perform()
            tip = driver.find_element("id", "tip")
            wait_for(driver, "return !document.getElementById('tip').hidden", "hovering showed no name")
            text = tip.text
            want = "%s \u00b7 column %d, row %d" % (expected, col, row)
            if text != want:
                print("hovering cell %d, %d showed %r, not %r" % (col, row, text, want))
                return 1
        finally:
            driver.quit()
        print("web page: level %d tiles loaded; hovering cell %d, %d names %s" % (deepest, col, row, expected))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def wait_for(driver, script, failure, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        if driver.execute_script(script):
            return
        time.sleep(0.1)
    raise AssertionError(failure)


if __name__ == "__main__":
    sys.exit(main())
