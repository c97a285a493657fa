// The page around the deep-zoom viewer: the picture under the pointer, the
// larger photo on a click, the cell grid and the search for a picture.
(function () {
  "use strict";
  var mosaic = window.tesserixMosaic;
  var viewer = OpenSeadragon({
    id: "viewer",
    prefixUrl: "openseadragon/images/",
    // the descriptor inline: a page opened from a file may not read mosaic.dzi
    tileSources: {
      Image: {
        xmlns: "http://schemas.microsoft.com/deepzoom/2008",
        Url: mosaic.tiles,
        Format: "jpg",
        Overlap: String(mosaic.overlap),
        TileSize: String(mosaic.tileSize),
        Size: { Width: String(mosaic.width), Height: String(mosaic.height) }
      }
    },
    showNavigator: true,
    maxZoomPixelRatio: 4,
    // a click opens the cell's photo instead of zooming
    gestureSettingsMouse: { clickToZoom: false }
  });
  window.tesserixViewer = viewer;

  var tip = document.getElementById("tip");
  var marks = document.getElementById("marks");
  var gridButton = document.getElementById("grid");
  var search = document.getElementById("search");
  var found = document.getElementById("found");
  var photo = document.getElementById("photo");
  var showGrid = false;
  var matches = [];

  function nameOf(picture) {
    return mosaic.names && picture >= 0 ? mosaic.names[picture] : "";
  }

  // The cell under a point of the viewer's element, or null off the mosaic.
  function cellAt(point) {
    var image = viewer.viewport.viewerElementToImageCoordinates(point);
    var col = Math.floor(image.x / mosaic.cellWidth);
    var row = Math.floor(image.y / mosaic.cellHeight);
    if (col < 0 || row < 0 || col >= mosaic.cols || row >= mosaic.rows) return null;
    return { col: col, row: row, picture: mosaic.cells[row * mosaic.cols + col] };
  }
  window.tesserixCellAt = cellAt;

  function describe(cell) {
    var name = nameOf(cell.picture);
    return (name ? name + " \u00b7 " : "") + "column " + cell.col + ", row " + cell.row;
  }

  function pointIn(event) {
    var box = viewer.element.getBoundingClientRect();
    return new OpenSeadragon.Point(event.clientX - box.left, event.clientY - box.top);
  }

  // capture: the viewer's own trackers see the pointer after us
  viewer.element.addEventListener("pointermove", function (event) {
    var cell = cellAt(pointIn(event));
    if (!cell) { tip.hidden = true; return; }
    tip.textContent = describe(cell);
    tip.style.left = (event.clientX + 14) + "px";
    tip.style.top = (event.clientY + 14) + "px";
    tip.hidden = false;
  }, true);
  viewer.element.addEventListener("pointerleave", function () { tip.hidden = true; }, true);

  function openPhoto(cell) {
    if (cell.picture < 0 || cell.picture >= mosaic.photoCount) return;
    var image = document.getElementById("photo-image");
    image.src = "photos/" + cell.picture + ".jpg";
    image.alt = nameOf(cell.picture) || "The cell's picture";
    document.getElementById("photo-caption").textContent = describe(cell);
    photo.hidden = false;
    document.getElementById("photo-close").focus();
  }
  function closePhoto() { photo.hidden = true; }
  viewer.addHandler("canvas-click", function (event) {
    if (!event.quick) return;
    var cell = cellAt(event.position);
    if (cell) openPhoto(cell);
  });
  photo.addEventListener("click", closePhoto);
  document.addEventListener("keydown", function (event) {
    if (event.key === "Escape") closePhoto();
  });

  // The grid and the found cells, drawn over the viewer at screen resolution.
  function drawMarks() {
    var box = viewer.element.getBoundingClientRect();
    var ratio = window.devicePixelRatio || 1;
    marks.style.width = box.width + "px";
    marks.style.height = box.height + "px";
    marks.width = Math.round(box.width * ratio);
    marks.height = Math.round(box.height * ratio);
    var g = marks.getContext("2d");
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.clearRect(0, 0, box.width, box.height);
    if (!viewer.world.getItemCount()) return;
    var origin = viewer.viewport.imageToViewerElementCoordinates(new OpenSeadragon.Point(0, 0));
    var step = viewer.viewport.imageToViewerElementCoordinates(
      new OpenSeadragon.Point(mosaic.cellWidth, mosaic.cellHeight));
    var cw = step.x - origin.x, ch = step.y - origin.y;
    if (showGrid && cw >= 3 && ch >= 3) {
      g.strokeStyle = "rgba(255, 255, 255, 0.45)";
      g.lineWidth = 1;
      g.beginPath();
      var first = Math.max(0, Math.floor(-origin.x / cw)), last = Math.min(mosaic.cols, Math.ceil((box.width - origin.x) / cw));
      for (var c = first; c <= last; c++) {
        var x = Math.round(origin.x + c * cw) + 0.5;
        g.moveTo(x, Math.max(0, origin.y)); g.lineTo(x, Math.min(box.height, origin.y + mosaic.rows * ch));
      }
      first = Math.max(0, Math.floor(-origin.y / ch)); last = Math.min(mosaic.rows, Math.ceil((box.height - origin.y) / ch));
      for (var r = first; r <= last; r++) {
        var y = Math.round(origin.y + r * ch) + 0.5;
        g.moveTo(Math.max(0, origin.x), y); g.lineTo(Math.min(box.width, origin.x + mosaic.cols * cw), y);
      }
      g.stroke();
    }
    if (matches.length) {
      g.strokeStyle = "#ffd24a";
      g.lineWidth = 2;
      for (var k = 0; k < matches.length; k++) {
        var col = matches[k] % mosaic.cols, row = Math.floor(matches[k] / mosaic.cols);
        g.strokeRect(origin.x + col * cw, origin.y + row * ch, Math.max(cw, 3), Math.max(ch, 3));
      }
    }
  }
  viewer.addHandler("update-viewport", drawMarks);
  viewer.addHandler("open", drawMarks);
  window.addEventListener("resize", drawMarks);

  gridButton.addEventListener("click", function () {
    showGrid = !showGrid;
    gridButton.setAttribute("aria-pressed", String(showGrid));
    drawMarks();
  });

  // Every cell of the pictures whose names hold the text, any case.
  function find(text) {
    matches = [];
    text = text.trim().toLowerCase();
    if (text && mosaic.names) {
      var wanted = {};
      var pictures = 0;
      for (var p = 0; p < mosaic.names.length; p++)
        if (mosaic.names[p].toLowerCase().indexOf(text) >= 0) { wanted[p] = true; pictures++; }
      for (var k = 0; k < mosaic.cells.length; k++)
        if (wanted[mosaic.cells[k]]) matches.push(k);
      found.textContent = matches.length + (matches.length === 1 ? " cell" : " cells") + " of " +
        pictures + (pictures === 1 ? " picture" : " pictures");
    } else {
      found.textContent = "";
    }
    drawMarks();
  }
  window.tesserixFind = find;
  search.addEventListener("input", function () { find(search.value); });
  search.addEventListener("keydown", function (event) {
    if (event.key !== "Enter" || !matches.length) return;
    var left = Infinity, top = Infinity, right = -Infinity, bottom = -Infinity;
    for (var k = 0; k < matches.length; k++) {
      var col = matches[k] % mosaic.cols, row = Math.floor(matches[k] / mosaic.cols);
      left = Math.min(left, col); right = Math.max(right, col + 1);
      top = Math.min(top, row); bottom = Math.max(bottom, row + 1);
    }
    var rect = viewer.viewport.imageToViewportRectangle(left * mosaic.cellWidth, top * mosaic.cellHeight,
      (right - left) * mosaic.cellWidth, (bottom - top) * mosaic.cellHeight);
    viewer.viewport.fitBounds(rect);
  });
  if (!mosaic.names) {
    search.hidden = true;
  }
})();
