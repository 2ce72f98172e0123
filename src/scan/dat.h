// What the readers of DAT files hand the catalogue: each game, then its
// roms, as the file's text gives them. Only catalogue.cpp and the readers
// include this.
#pragma once

#include <cstddef>

#include "scan/catalogue.h"
#include "scan/text.h"

namespace tolvane {

// A run of the file's text: a name or a value as it stands.
struct Field {
  const char *text = nullptr;
  std::size_t length = 0;
};

// What a rom's record gives, each field empty when it is missing.
struct RomFields {
  Field name, size, crc, md5, sha1;
};

// The DAT's bytes: read in runs of `size`, from its first, until `read`
// gives 0. A read that fails says why in `reason` and gives -1.
struct DatSource {
  void *context;
  long long (*read)(void *context, char *into, std::size_t size, Text &reason);
};

// The room each run is read into.
constexpr std::size_t DAT_RUN = std::size_t{64} * 1024;

// The longest name or value a catalogue may hold, and the most memory the
// XML parser may take for one file: a catalogue's records are short, and
// one that is not is refused before it costs more.
constexpr std::size_t DAT_LONGEST = std::size_t{64} * 1024;
constexpr std::size_t DAT_PARSER_MEMORY = std::size_t{16} * 1024 * 1024;

void begin_game(Catalogue &catalogue, std::size_t file, const Field &name);

// Adds a rom to the game begun last.
void add_rom(Catalogue &catalogue, const RomFields &fields);

// Reads a Logiqx XML DAT, whose first bytes `first` (already read, `length`
// of them) the source goes on from; false with `reason` set when it cannot.
bool read_xml_dat(Catalogue &catalogue, std::size_t file, const char *first, std::size_t length,
                  const DatSource &source, Text &reason);

// Reads a DAT in clrmamepro's text form, likewise.
bool read_text_dat(Catalogue &catalogue, std::size_t file, const char *first, std::size_t length,
                   const DatSource &source, Text &reason);

}  // namespace tolvane
