// The catalogues a collection is checked against: DAT files, which record
// each game's dumps ("roms") by name, size, CRC32, MD5 and SHA-1, read into
// one table of games and roms, and each image identified in it by its
// hashes. Read by dat_xml.cpp (Logiqx XML) and dat_text.cpp (clrmamepro's
// text), through the calls of dat.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/hashes.h"
#include "scan/text.h"

namespace tolvane {

// Which hashes a rom is known by: its strongest, the one an image is
// matched by (SHA-1, else MD5, else the CRC32 with the size when it has one).
enum RomKey : unsigned char { KEY_NONE, KEY_CRC32, KEY_MD5, KEY_SHA1 };

struct CatalogueRom {
  std::size_t game;   // its game's place in the games
  std::size_t name;   // its name's place in the names
  std::int64_t size;  // -1 when the catalogue gives none
  std::uint32_t crc32;
  std::uint8_t md5[MD5_SIZE];
  std::uint8_t sha1[SHA1_SIZE];
  RomKey key;
};

struct CatalogueGame {
  std::size_t name;  // its name's place in the names
  std::size_t file;  // the catalogue it is from, in the order they were named
  bool found;        // an image of the scan is one of its roms
};

struct Catalogue {
  Text names;  // every name, each ended by a NUL
  CatalogueGame *games = nullptr;
  std::size_t game_count = 0;
  std::size_t game_room = 0;
  CatalogueRom *roms = nullptr;
  std::size_t rom_count = 0;
  std::size_t rom_room = 0;
  // The roms by their key's hash, open addressing: a rom's place + 1, 0
  // for none.
  std::size_t *slots = nullptr;
  std::size_t slot_count = 0;
  const char *const *files = nullptr;  // the catalogues' paths, as named
  std::size_t file_count = 0;
};

// Reads the catalogue at `path` into `catalogue`, beside those read before,
// as the `file`th. False, with the reason in `reason`, when it cannot be read
// or holds no game.
bool read_catalogue(Catalogue &catalogue, const char *path, std::size_t file, Text &reason);

// Makes the table the images are looked up in, once every catalogue is read.
void index_catalogue(Catalogue &catalogue);

// What the catalogue says of one image.
struct Identity {
  std::size_t *roms = nullptr;  // the roms it is, in the catalogue's order
  std::size_t count = 0;
  std::size_t room = 0;
  bool by_file = false;   // they are its whole file's, header and all, not its disk's
  bool misnamed = false;  // its name is none of theirs
};

// Looks up the image hashed to `hashes`, named `name` (its last name), by
// its disk first, then by its whole file; marks the games found.
void identify(Catalogue &catalogue, const ImageHashes &hashes, const char *name,
              Identity &identity);

// The names of a rom's game and of the rom.
const char *game_name(const Catalogue &catalogue, const CatalogueGame &game);
const char *rom_game_name(const Catalogue &catalogue, std::size_t rom);
const char *rom_name(const Catalogue &catalogue, std::size_t rom);

void release_catalogue(Catalogue &catalogue);

}  // namespace tolvane
