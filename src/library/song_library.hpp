#pragma once
// The song library: the channel folders and their songs (channel_scan), the song cache
// filled from them (cache_fill, in the format of cache_sections), the digests of the song
// files (known_digests), and the songs of one channel put into the song table from the
// cache.
#include "library/cache_fill.hpp"
#include "library/cache_sections.hpp"
#include "library/channel_scan.hpp"
#include "library/known_digests.hpp"
