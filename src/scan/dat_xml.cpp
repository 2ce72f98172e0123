// DATs in Logiqx's XML form, read by expat:
//   <datafile><header>...</header>
//     <game name="Game (Japan)"><rom name="Game (Japan).fds" size="131000" crc="1a2b3c4d"
//       md5="..." sha1="..."/></game>
//   </datafile>
// each `game` or `machine` element a game, each `rom` inside it a rom.
// A catalogue needs no entities, so one that declares any is refused before
// it is expanded (nested ones are built to explode), and no external entity
// or DTD is ever read; the parser's memory is bounded, so that one tag of
// millions of bytes is refused rather than held.
#include <expat.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "scan/dat.h"

namespace tolvane {
namespace {

// The parser's memory, counted: each block carries its size in front.
std::size_t parser_memory = 0;
bool parser_refused = false;  // a block was refused: over the bound
constexpr std::size_t BLOCK_FRONT = alignof(std::max_align_t) > sizeof(std::size_t)
                                        ? alignof(std::max_align_t)
                                        : sizeof(std::size_t);

void *counted_realloc(void *block, std::size_t size) {
  std::size_t had = 0;
  char *start = nullptr;
  if (block != nullptr) {
    start = static_cast<char *>(block) - BLOCK_FRONT;
    std::memcpy(&had, start, sizeof had);
  }
  if (size > DAT_PARSER_MEMORY || parser_memory - had + size > DAT_PARSER_MEMORY) {
    parser_refused = true;
    return nullptr;
  }
  auto *const grown = static_cast<char *>(std::realloc(start, size + BLOCK_FRONT));
  if (grown == nullptr) return nullptr;
  parser_memory = parser_memory - had + size;
  std::memcpy(grown, &size, sizeof size);
  return grown + BLOCK_FRONT;
}

void *counted_malloc(std::size_t size) { return counted_realloc(nullptr, size); }

void counted_free(void *block) {
  if (block == nullptr) return;
  char *const start = static_cast<char *>(block) - BLOCK_FRONT;
  std::size_t had = 0;
  std::memcpy(&had, start, sizeof had);
  parser_memory -= had;
  std::free(start);
}

struct Reading {
  XML_Parser parser;
  Catalogue &catalogue;
  std::size_t file;
  Text &reason;
  bool stopped;         // the reason is said: the parser was stopped for it
  unsigned long depth;  // how many elements are open
  unsigned long game;   // the depth of the game open, 0 for none
};

void stop(Reading &reading, const char *why) {
  if (reading.stopped) return;
  cut(reading.reason, 0);
  append_formatted(reading.reason, "line %lu: %s",
                   static_cast<unsigned long>(XML_GetCurrentLineNumber(reading.parser)), why);
  reading.stopped = true;
  XML_StopParser(reading.parser, XML_FALSE);
}

// The value of the attribute `name` of an element, empty when it has none.
Field attribute(const XML_Char **attributes, const char *name) {
  for (std::size_t i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2)
    if (std::strcmp(attributes[i], name) == 0)
      return Field{attributes[i + 1], std::strlen(attributes[i + 1])};
  return Field{};
}

void XMLCALL start_element(void *data, const XML_Char *name, const XML_Char **attributes) {
  Reading &reading = *static_cast<Reading *>(data);
  ++reading.depth;
  for (std::size_t i = 0; attributes[i] != nullptr; ++i)
    if (std::strlen(attributes[i]) > DAT_LONGEST) return stop(reading, "a value over 64 KiB");
  if (reading.game == 0 && (std::strcmp(name, "game") == 0 || std::strcmp(name, "machine") == 0)) {
    reading.game = reading.depth;
    begin_game(reading.catalogue, reading.file, attribute(attributes, "name"));
  } else if (reading.game != 0 && std::strcmp(name, "rom") == 0) {
    add_rom(reading.catalogue,
            RomFields{attribute(attributes, "name"), attribute(attributes, "size"),
                      attribute(attributes, "crc"), attribute(attributes, "md5"),
                      attribute(attributes, "sha1")});
  }
}

void XMLCALL end_element(void *data, const XML_Char * /*name*/) {
  Reading &reading = *static_cast<Reading *>(data);
  if (reading.depth == reading.game) reading.game = 0;
  --reading.depth;
}

// Any entity declared: refused, before any is expanded.
void XMLCALL declares_entity(void *data, const XML_Char *, int, const XML_Char *, int,
                             const XML_Char *, const XML_Char *, const XML_Char *,
                             const XML_Char *) {
  stop(*static_cast<Reading *>(data),
       "it declares an entity, which no catalogue needs: it is not read");
}

// Hands `length` bytes to the parser; false when it stopped (`reason` set).
bool parse(Reading &reading, const char *bytes, std::size_t length, bool last) {
  // The parser takes an int's length: the runs are far shorter.
  if (XML_Parse(reading.parser, bytes, static_cast<int>(length), last ? XML_TRUE : XML_FALSE) ==
      XML_STATUS_OK)
    return true;
  if (reading.stopped) return false;
  const XML_Error error = XML_GetErrorCode(reading.parser);
  if (error == XML_ERROR_NO_ELEMENTS && last) {
    // Expat's "no element found": the file ends with elements still open.
    cut(reading.reason, 0);
    append(reading.reason, "it ends within an element");
  } else {
    stop(reading, error == XML_ERROR_NO_MEMORY && parser_refused
                      ? "a tag of more than 16 MiB, more than any catalogue's"
                      : XML_ErrorString(error));
  }
  return false;
}

}  // namespace

bool read_xml_dat(Catalogue &catalogue, std::size_t file, const char *first, std::size_t length,
                  const DatSource &source, Text &reason) {
  static const XML_Memory_Handling_Suite memory{counted_malloc, counted_realloc, counted_free};
  parser_memory = 0;
  parser_refused = false;
  XML_Parser parser = XML_ParserCreate_MM(nullptr, &memory, nullptr);
  if (parser == nullptr) out_of_memory();
  Reading reading{parser, catalogue, file, reason, false, 0, 0};
  XML_SetUserData(parser, &reading);
  XML_SetElementHandler(parser, start_element, end_element);
  XML_SetEntityDeclHandler(parser, declares_entity);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  bool read = parse(reading, first, length, false);
  static char more[DAT_RUN];
  while (read) {
    const long long got = source.read(source.context, more, sizeof more, reason);
    if (got < 0) {
      read = false;
      break;
    }
    read = parse(reading, more, static_cast<std::size_t>(got), got == 0);
    if (got == 0) break;
  }
  XML_ParserFree(parser);
  return read;
}

}  // namespace tolvane
