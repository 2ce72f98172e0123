// The catalogues: their games and roms, read by the DAT readers, and the
// table that tells which roms an image is.
#include "scan/catalogue.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/array.h"
#include "platform/folders.h"
#include "platform/platform.h"
#include "scan/dat.h"

namespace tolvane {
namespace {

// The value of hexadecimal digit `c`, or -1.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `field`, exactly 2 * size hexadecimal digits, into `bytes`.
bool read_hex_bytes(const Field &field, std::uint8_t *bytes, std::size_t size) {
  if (field.length != 2 * size) return false;
  for (std::size_t i = 0; i < size; ++i) {
    const int high = digit_value(field.text[2 * i]);
    const int low = digit_value(field.text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

// A CRC32: one to eight hexadecimal digits (some catalogues drop leading zeros).
bool read_crc(const Field &field, std::uint32_t *crc) {
  if (field.length == 0 || field.length > 8) return false;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < field.length; ++i) {
    const int digit = digit_value(field.text[i]);
    if (digit < 0) return false;
    value = value * 16u + static_cast<std::uint32_t>(digit);
  }
  *crc = value;
  return true;
}

// A size in decimal, up to a size no file has.
bool read_size(const Field &field, std::int64_t *size) {
  if (field.length == 0 || field.length > 18) return false;
  std::int64_t value = 0;
  for (std::size_t i = 0; i < field.length; ++i) {
    if (field.text[i] < '0' || field.text[i] > '9') return false;
    value = value * 10 + (field.text[i] - '0');
  }
  *size = value;
  return true;
}

std::size_t add_name(Catalogue &catalogue, const Field &name) {
  const std::size_t at = catalogue.names.length;
  append(catalogue.names, name.text != nullptr ? name.text : "", name.length);
  append(catalogue.names, "", 1);
  return at;
}

// Where a rom's key starts its search in the table.
std::uint64_t key_hash(RomKey key, const std::uint8_t *bytes, std::uint32_t crc) {
  std::uint64_t value = crc;
  if (key != KEY_CRC32) std::memcpy(&value, bytes, sizeof value);
  value ^= key;
  // A mix, so that neighbouring values spread: the CRC's bits above all.
  value *= 0x9E3779B97F4A7C15u;
  return value ^ (value >> 29u);
}

std::uint64_t rom_hash(const CatalogueRom &rom) {
  return key_hash(rom.key, rom.key == KEY_SHA1 ? rom.sha1 : rom.md5, rom.crc32);
}

// True when `rom`, whose key is `key`, has the value `digest` has.
bool same_key(const CatalogueRom &rom, RomKey key, const Digest &digest) {
  if (rom.key != key) return false;
  switch (key) {
    case KEY_SHA1: return std::memcmp(rom.sha1, digest.sha1, SHA1_SIZE) == 0;
    case KEY_MD5: return std::memcmp(rom.md5, digest.md5, MD5_SIZE) == 0;
    case KEY_CRC32: return rom.crc32 == digest.crc32 && (rom.size < 0 || rom.size == digest.size);
    case KEY_NONE: return false;
  }
  return false;
}

// Adds to `identity` each rom known by `key` whose value is the digest's.
void collect(Catalogue &catalogue, RomKey key, const Digest &digest, Identity &identity) {
  if (catalogue.slot_count == 0) return;
  const std::uint64_t hash =
      key_hash(key, key == KEY_SHA1 ? digest.sha1 : digest.md5, digest.crc32);
  const std::size_t mask = catalogue.slot_count - 1;
  for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
    const std::size_t entry = catalogue.slots[slot];
    if (entry == 0) return;
    if (!same_key(catalogue.roms[entry - 1], key, digest)) continue;
    if (!make_room_for(&identity.roms, &identity.room, identity.count, 1)) out_of_memory();
    identity.roms[identity.count++] = entry - 1;
  }
}

void collect_all(Catalogue &catalogue, const Digest &digest, Identity &identity) {
  collect(catalogue, KEY_SHA1, digest, identity);
  collect(catalogue, KEY_MD5, digest, identity);
  collect(catalogue, KEY_CRC32, digest, identity);
}

int by_place(const void *left, const void *right) {
  const std::size_t a = *static_cast<const std::size_t *>(left);
  const std::size_t b = *static_cast<const std::size_t *>(right);
  return a < b ? -1 : a > b ? 1 : 0;
}

// The last name of a rom's name: a catalogue may give a folder before it.
const char *last_name(const char *name) {
  const char *last = name;
  for (const char *at = name; *at != '\0'; ++at)
    if (*at == '/' || *at == '\\') last = at + 1;
  return last;
}

// The DAT file's bytes, read through the platform's open.
struct DatFile {
  ImageFile file;
  std::int64_t at;
};

long long read_dat_file(void *context, char *into, std::size_t size, Text &reason) {
  DatFile &dat = *static_cast<DatFile *>(context);
  ImageReader reader = reader_of(dat.file);
  int error = 0;
  const std::size_t got = reader.read_at(reader.context, dat.at, into, size, &error);
  if (error != 0) {
    cut(reason, 0);
    append(reason, read_failure_reason(error));
    return -1;
  }
  dat.at += static_cast<std::int64_t>(got);
  return static_cast<long long>(got);
}

}  // namespace

void begin_game(Catalogue &catalogue, std::size_t file, const Field &name) {
  if (!make_room_for(&catalogue.games, &catalogue.game_room, catalogue.game_count, 1))
    out_of_memory();
  catalogue.games[catalogue.game_count++] = CatalogueGame{add_name(catalogue, name), file, false};
}

void add_rom(Catalogue &catalogue, const RomFields &fields) {
  if (catalogue.game_count == 0) return;
  CatalogueRom rom{};
  rom.game = catalogue.game_count - 1;
  rom.size = -1;
  // A value that is not one is taken as missing: the rom is known by the others.
  if (!read_size(fields.size, &rom.size)) rom.size = -1;
  if (read_crc(fields.crc, &rom.crc32)) rom.key = KEY_CRC32;
  if (read_hex_bytes(fields.md5, rom.md5, MD5_SIZE)) rom.key = KEY_MD5;
  if (read_hex_bytes(fields.sha1, rom.sha1, SHA1_SIZE)) rom.key = KEY_SHA1;
  rom.name = add_name(catalogue, fields.name);
  if (!make_room_for(&catalogue.roms, &catalogue.rom_room, catalogue.rom_count, 1)) out_of_memory();
  catalogue.roms[catalogue.rom_count++] = rom;
}

bool read_catalogue(Catalogue &catalogue, const char *path, std::size_t file, Text &reason) {
  // A folder is said as one: Windows opens none as a file, and says only
  // that access is denied.
  FileIdentity identity{0, 0};
  bool is_folder = false;
  if (identity_of_path(path, &identity, &is_folder) == 0 && is_folder) {
    cut(reason, 0);
    append(reason, "it is a folder");
    return false;
  }
  DatFile dat{ImageFile{}, 0};
  if (!open_image(path, dat.file)) {
    cut(reason, 0);
    append(reason, std::strerror(errno));
    return false;
  }
  if (dat.file.size < 0) {
    close_image(dat.file);
    cut(reason, 0);
    append(reason, "it is not a regular file");
    return false;
  }
  const DatSource source{&dat, read_dat_file};
  static char first[DAT_RUN];
  const long long got = read_dat_file(&dat, first, sizeof first, reason);
  const std::size_t games_before = catalogue.game_count;
  bool read = got >= 0;
  if (read) {
    const auto length = static_cast<std::size_t>(got);
    // XML begins with '<', after white space or the byte order mark; a text
    // DAT with a word.
    std::size_t at = 0;
    if (length >= 3 && std::memcmp(first, "\xEF\xBB\xBF", 3) == 0) at = 3;
    while (at < length &&
           (first[at] == ' ' || first[at] == '\t' || first[at] == '\r' || first[at] == '\n'))
      ++at;
    read = at < length && first[at] == '<'
               ? read_xml_dat(catalogue, file, first, length, source, reason)
               : read_text_dat(catalogue, file, first, length, source, reason);
  }
  close_image(dat.file);
  if (read && catalogue.game_count == games_before) {
    cut(reason, 0);
    append(reason, "it holds no game");
    read = false;
  }
  return read;
}

void index_catalogue(Catalogue &catalogue) {
  std::size_t slots = 16;
  while (slots < 2 * catalogue.rom_count) slots *= 2;
  catalogue.slots = static_cast<std::size_t *>(std::calloc(slots, sizeof(std::size_t)));
  if (catalogue.slots == nullptr) out_of_memory();
  catalogue.slot_count = slots;
  for (std::size_t i = 0; i < catalogue.rom_count; ++i) {
    if (catalogue.roms[i].key == KEY_NONE) continue;
    std::size_t slot = static_cast<std::size_t>(rom_hash(catalogue.roms[i])) & (slots - 1);
    while (catalogue.slots[slot] != 0) slot = (slot + 1) & (slots - 1);
    catalogue.slots[slot] = i + 1;
  }
}

void identify(Catalogue &catalogue, const ImageHashes &hashes, const char *name,
              Identity &identity) {
  identity.count = 0;
  identity.by_file = false;
  identity.misnamed = false;
  if (!hashes.known) return;
  collect_all(catalogue, hashes.disk, identity);
  if (identity.count == 0 && hashes.headered) {
    collect_all(catalogue, hashes.file, identity);
    identity.by_file = identity.count > 0;
  }
  // In the catalogue's order, whichever key found each.
  std::qsort(identity.roms, identity.count, sizeof *identity.roms, by_place);
  identity.misnamed = identity.count > 0;
  for (std::size_t i = 0; i < identity.count; ++i) {
    const CatalogueRom &rom = catalogue.roms[identity.roms[i]];
    catalogue.games[rom.game].found = true;
    if (std::strcmp(last_name(catalogue.names.data + rom.name), name) == 0)
      identity.misnamed = false;
  }
}

const char *game_name(const Catalogue &catalogue, const CatalogueGame &game) {
  return catalogue.names.data + game.name;
}

const char *rom_game_name(const Catalogue &catalogue, std::size_t rom) {
  return game_name(catalogue, catalogue.games[catalogue.roms[rom].game]);
}

const char *rom_name(const Catalogue &catalogue, std::size_t rom) {
  return catalogue.names.data + catalogue.roms[rom].name;
}

void release_catalogue(Catalogue &catalogue) {
  release(catalogue.names);
  std::free(catalogue.games);
  std::free(catalogue.roms);
  std::free(catalogue.slots);
  catalogue = Catalogue{};
}

}  // namespace tolvane
