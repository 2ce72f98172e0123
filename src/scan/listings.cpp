// The listings' tree under -o.
#include "scan/listings.h"

#include <cerrno>
#include <cstring>

#include "common/platform.h"

namespace tolvane {
namespace {

// What messages call the folder of listings that mirrors the first
// `path_length` bytes of `path`.
void show_folder(Listings &listings, const Text &path, std::size_t below_start,
                 std::size_t path_length) {
  cut(listings.shown, 0);
  append(listings.shown, listings.output);
  if (path_length > below_start) {
    append(listings.shown, &PATH_SEPARATOR, 1);
    append(listings.shown, path.data + below_start, path_length - below_start);
  }
}

const char *reason(int error) {
  // A link where a folder must go is never followed: say so in plain words.
  return error == ELOOP ? "a symbolic link is there, not followed" : std::strerror(error);
}

// Makes `folder` and the folders above it, once; false when it cannot be
// (reported the first time).
bool make_listing_folder(Listings &listings, Report &report, ListingFolder &folder,
                         const Text &path, std::size_t below_start) {
  if (folder.state != ListingFolder::UNMADE) return folder.state == ListingFolder::MADE;
  folder.state = ListingFolder::FAILED;
  int error = 0;
  if (folder.parent == nullptr) {
    // The folder the user named, links in its path followed, as mkdir -p makes it.
    error = make_folders(listings.output);
    if (error == 0) error = open_folder(listings.output, &folder.folder);
  } else {
    if (!make_listing_folder(listings, report, *folder.parent, path, below_start)) return false;
    error = make_folder_in(folder.parent->folder, folder.name, &folder.folder);
  }
  if (error != 0) {
    show_folder(listings, path, below_start, folder.path_length);
    trouble(report, "cannot make folder '%s': %s", listings.shown.data, reason(error));
    return false;
  }
  folder.state = ListingFolder::MADE;
  return true;
}

// What messages call the listing of the image at `path`.
void show_listing(Listings &listings, const Text &path, std::size_t below_start) {
  show_folder(listings, path, below_start, path.length);
  append(listings.shown, ".txt");
}

}  // namespace

void start_listings(Listings &listings, const char *output) {
  listings.output = output;
  listings.top = ListingFolder{nullptr, nullptr, 0, ListingFolder::UNMADE, nullptr};
}

void finish_listings(Listings &listings) {
  leave_listing_folder(listings.top);
  release(listings.name);
  release(listings.shown);
}

void leave_listing_folder(ListingFolder &folder) {
  if (folder.state == ListingFolder::MADE) close_folder(folder.folder);
  folder.state = ListingFolder::UNMADE;
}

bool start_listing(Listings &listings, Report &report, ListingFolder &folder, const char *name,
                   const Text &path, std::size_t below_start, Listing &listing) {
  if (!make_listing_folder(listings, report, folder, path, below_start)) return false;
  cut(listings.name, 0);
  append(listings.name, name);
  append(listings.name, ".txt");
  listing.folder = folder.folder;
  errno = 0;
  listing.file = create_new_file_in(folder.folder, listing.temporary);
  if (listing.file == nullptr) {
    show_listing(listings, path, below_start);
    trouble(report, "cannot write listing '%s': %s", listings.shown.data,
            std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  return true;
}

bool keep_listing(Listings &listings, Report &report, Listing &listing, const Text &path,
                  std::size_t below_start) {
  // The reason of a failed write, or else of a failed close, or else of the rename.
  const bool lost = std::ferror(listing.file) != 0;
  int error = lost ? errno : 0;
  errno = 0;
  const bool closed = std::fclose(listing.file) == 0;
  if (!closed && error == 0) error = errno;
  if (lost || !closed) {
    if (error == 0) error = EIO;
  } else {
    error = rename_in(listing.folder, listing.temporary, listings.name.data);
  }
  if (error == 0) return true;
  // A listing cut short, or one that cannot take its place, is no listing.
  remove_in(listing.folder, listing.temporary);
  show_listing(listings, path, below_start);
  trouble(report, "cannot write listing '%s': %s", listings.shown.data, std::strerror(error));
  return false;
}

}  // namespace tolvane
