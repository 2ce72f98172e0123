// The listings' tree under -o: a folder for each folder of images, made when
// its first listing is written; each listing written to a new file and renamed
// into place, so that a file or a link already there is replaced as a name and
// never written through; nothing written outside the tree.
#pragma once

#include <cstddef>
#include <cstdio>

#include "common/text.h"
#include "scan/report.h"
#include "scan/system.h"

namespace tolvane {

// A folder of the listings' tree, mirroring a folder of images. It is made
// (and held open) when the first listing in it is written, with the folders
// above it: a folder of no image gets none. One that cannot be made is
// reported once, and takes no listing.
struct ListingFolder {
  ListingFolder *parent;    // null for the tree's own folder, -o's
  const char *name;         // its name in the parent's folder
  std::size_t path_length;  // how much of the scan's path names its folder of images (0: -o's)
  enum { UNMADE, MADE, FAILED } state;
  Folder *folder;  // held while MADE
};

struct Listings {
  const char *output;  // -o DIR, as named
  ListingFolder top;   // DIR itself, made with the folders above it as needed
  Text name;           // a listing's file name, the image's with ".txt"
  Text shown;          // what a message calls a listing or a folder of them
};

void start_listings(Listings &listings, const char *output);
void finish_listings(Listings &listings);

// Closes a folder of listings when the walk leaves its folder of images.
void leave_listing_folder(ListingFolder &folder);

// A listing being written.
struct Listing {
  std::FILE *file;
  Folder *folder;
  char temporary[TEMPORARY_NAME_SIZE];
};

// Starts the listing of the image `name` in `folder`, `path` being the
// image's path and `below_start` where its path below the operand starts:
// a new file in the folder, which is made first. False, reported as trouble,
// when it cannot be.
bool start_listing(Listings &listings, Report &report, ListingFolder &folder, const char *name,
                   const Text &path, std::size_t below_start, Listing &listing);

// Closes the listing and renames it into place as NAME.txt (`path` and
// `below_start` as start_listing() had them). False, reported
// as trouble, when any of it was lost or the rename failed: the new file
// then goes, and whatever stood at NAME.txt stays as it was.
bool keep_listing(Listings &listings, Report &report, Listing &listing, const Text &path,
                  std::size_t below_start);

}  // namespace tolvane
