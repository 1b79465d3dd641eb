/*
 * Hands picture work to the browser and lets the C++ side poll for the outcome. A decoding starts
 * under a ticket, and its state goes from 0 (under way) to 1 (pixels ready) or 2 (failed); taking
 * the pixels or forgetting the ticket removes its entry. JPEG copies have no ticket: they finish
 * by themselves, and the newest number recorded for a destination decides which copy is written.
 */
#include "engine/page_pictures.hpp"

#include <emscripten/emscripten.h>

// The page's side: the decodings under way or done, by ticket, in Module.pagePictures.
// Pixels are read back through a 2D canvas, which leaves them as the file has them
// (no colour space conversion, alpha not premultiplied).
// clang-format off
EM_JS(int, page_picture_start, (const char* path), {
  var pictures = Module.pagePictures || (Module.pagePictures = { next: 1, decodings: {}, newestCopy: {}, copies: 0 });
  var ticket = pictures.next++;
  var decoding = pictures.decodings[ticket] = { state: 0 };
  var fail = function (error) { decoding.state = 2; decoding.failure = String((error && error.message) || error); };
  try {
    // The file is read whole before this call returns, so later changes to it do not matter. A
    // read that throws still yields a ticket, whose state is 2.
    var file = new Blob([FS.readFile(UTF8ToString(path))]);
    createImageBitmap(file, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' }).then(function (bitmap) {
      // The ticket may have been forgotten while the browser was decoding; then no pixels are read
      // back and the bitmap is just closed.
      if (pictures.decodings[ticket] === decoding) {
        var canvas = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(bitmap.width, bitmap.height)
                                                            : document.createElement('canvas');
        canvas.width = bitmap.width;
        canvas.height = bitmap.height;
        var context = canvas.getContext('2d', { willReadFrequently: true });
        context.drawImage(bitmap, 0, 0);
        decoding.pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
        decoding.width = bitmap.width;
        decoding.height = bitmap.height;
        decoding.state = 1;
      }
      bitmap.close();
    }, fail);
  } catch (error) {
    fail(error);
  }
  return ticket;
});

EM_JS(int, page_picture_state, (int ticket, int* width, int* height, char* failure, int failure_size), {
  var decoding = Module.pagePictures.decodings[ticket];
  if (!decoding) return 2;
  if (decoding.state === 1) {
    // The shift turns a byte address into an index of 32-bit cells: address 4096 is HEAP32[1024].
    HEAP32[width >> 2] = decoding.width;
    HEAP32[height >> 2] = decoding.height;
  }
  if (decoding.state === 2) stringToUTF8(decoding.failure, failure, failure_size);
  return decoding.state;
});

// Call it only in state 1, since the entry has no pixels before that. `rgba` needs width x height
// x 4 bytes: 20000 for a 100 x 50 picture.
EM_JS(void, page_picture_take, (int ticket, void* rgba), {
  HEAPU8.set(Module.pagePictures.decodings[ticket].pixels, rgba);
  delete Module.pagePictures.decodings[ticket];
});

EM_JS(void, page_picture_forget, (int ticket), {
  if (Module.pagePictures) delete Module.pagePictures.decodings[ticket];
});

EM_JS(void, page_picture_write_resized_jpeg, (const char* source, int width, int height, const char* destination), {
  var pictures = Module.pagePictures || (Module.pagePictures = { next: 1, decodings: {}, newestCopy: {}, copies: 0 });
  var to = UTF8ToString(destination);
  var copy = ++pictures.copies;
  pictures.newestCopy[to] = copy;
  var fail = function (error) { console.log('image: cannot write ' + to + ': ' + ((error && error.message) || error)); };
  try {
    createImageBitmap(new Blob([FS.readFile(UTF8ToString(source))])).then(function (bitmap) {
      var canvas = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(width, height)
                                                          : document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      var context = canvas.getContext('2d');
      context.imageSmoothingEnabled = true;
      context.imageSmoothingQuality = 'high';
      context.drawImage(bitmap, 0, 0, width, height);
      bitmap.close();
      // convertToBlob gives a promise, but a canvas element's toBlob takes a callback, so it is
      // wrapped to let the chain wait for either.
      return canvas.convertToBlob ? canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 })
                                  : new Promise(function (done) { canvas.toBlob(done, 'image/jpeg', 0.9); });
    }).then(function (jpeg) {
      return jpeg.arrayBuffer();
    }).then(function (bytes) {
      if (pictures.newestCopy[to] !== copy) return;  // a later copy takes its place
      // An older copy that ends later still fails the test above: if copy 8 ends before copy 7,
      // then 7 is compared with undefined and stops.
      delete pictures.newestCopy[to];
      // Written whole beside the target and renamed over it, as the game writes its files.
      var slash = to.lastIndexOf('/');
      // a/b.jpg is first written as a/.b.jpg.page.tmp. Without a slash lastIndexOf gives -1, so
      // the folder part is empty and the whole name is kept.
      var part = to.substring(0, slash + 1) + '.' + to.substring(slash + 1) + '.page.tmp';
      FS.writeFile(part, new Uint8Array(bytes));
      FS.rename(part, to);
    }).catch(fail);
  } catch (error) {
    fail(error);
  }
});
// clang-format on

namespace engine::page_pictures {

int start_decoding(const std::string& path) { return page_picture_start(path.c_str()); }

Decoding decoding_state(int ticket, int& width, int& height, std::string& failure) {
  char reason[256] = {};
  switch (page_picture_state(ticket, &width, &height, reason, sizeof reason)) {
    case 0: return Decoding::under_way;
    case 1: return Decoding::done;
    // An unknown ticket ends here too: the page writes no reason for it, so the zeroed buffer
    // selects the general text.
    default: failure = reason[0] ? reason : "the browser cannot decode it"; return Decoding::failed;
  }
}

void take_pixels(int ticket, void* rgba) { page_picture_take(ticket, rgba); }
void forget(int ticket) { page_picture_forget(ticket); }

void write_resized_jpeg(const std::string& source, int width, int height, const std::string& destination) {
  page_picture_write_resized_jpeg(source.c_str(), width, height, destination.c_str());
}

}  // namespace engine::page_pictures
