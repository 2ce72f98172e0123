// DATs in clrmamepro's text form: blocks of words and quoted texts,
//   clrmamepro ( name "Nintendo - Famicom Disk System" )
//   game ( name "Game (Japan)" rom ( name "Game (Japan).fds" size 131000 crc 1a2b3c4d ... ) )
// read a word at a time; each `game` or `machine` block is a game, each
// `rom` block inside it a rom. Nothing else of the file is kept.
#include <cstdlib>
#include <cstring>

#include "common/array.h"
#include "scan/dat.h"

namespace tolvane {
namespace {

// The deepest blocks go in one another: a game's rom is two deep.
constexpr unsigned DEEPEST = 16;

enum TokenKind { TOKEN_END, TOKEN_OPEN, TOKEN_CLOSE, TOKEN_WORD, TOKEN_FAILED };

// The file read a byte at a time through a run of it, and its tokens.
struct Words {
  const DatSource &source;
  Text &reason;
  const char *run;
  std::size_t length;
  std::size_t at;
  bool ended;
  bool failed;  // a read failed: `reason` says why
  unsigned long line;
  Text token;  // the last word or quoted text
};

// The next byte, or -1 at the end (or a read that failed: `reason` says so).
int next_byte(Words &words) {
  static char more[DAT_RUN];
  if (words.at == words.length) {
    if (words.ended) return -1;
    const long long got = words.source.read(words.source.context, more, sizeof more, words.reason);
    if (got <= 0) {
      words.ended = true;
      words.failed = got < 0;
      return -1;
    }
    words.run = more;
    words.length = static_cast<std::size_t>(got);
    words.at = 0;
  }
  const auto byte = static_cast<unsigned char>(words.run[words.at++]);
  if (byte == '\n') ++words.line;
  return byte;
}

TokenKind fail(Words &words, const char *why) {
  cut(words.reason, 0);
  append_formatted(words.reason, "line %lu: %s", words.line, why);
  return TOKEN_FAILED;
}

bool is_space(int byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; }

// Reads the next token: a parenthesis, or a word or a quoted text into
// `words.token`. A word ends at white space or a parenthesis, which is read
// again as the next token.
TokenKind next_token(Words &words) {
  int byte = next_byte(words);
  while (is_space(byte)) byte = next_byte(words);
  if (byte < 0) return words.failed ? TOKEN_FAILED : TOKEN_END;
  if (byte == '(') return TOKEN_OPEN;
  if (byte == ')') return TOKEN_CLOSE;
  cut(words.token, 0);
  if (byte == '"') {
    const unsigned long began = words.line;
    for (byte = next_byte(words); byte != '"'; byte = next_byte(words)) {
      if (byte < 0) {
        if (words.failed) return TOKEN_FAILED;
        words.line = began;
        return fail(words, "a quoted text that no quote ends");
      }
      if (words.token.length == DAT_LONGEST) return fail(words, "a quoted text over 64 KiB");
      const char c = static_cast<char>(byte);
      append(words.token, &c, 1);
    }
    return TOKEN_WORD;
  }
  while (byte >= 0 && !is_space(byte) && byte != '(' && byte != ')') {
    if (words.token.length == DAT_LONGEST) return fail(words, "a word over 64 KiB");
    const char c = static_cast<char>(byte);
    append(words.token, &c, 1);
    byte = next_byte(words);
  }
  if (byte == '(' || byte == ')') --words.at;  // read again next
  if (byte < 0 && words.failed) return TOKEN_FAILED;
  return TOKEN_WORD;
}

bool is(const Text &token, const char *word) {
  return token.length == std::strlen(word) && std::memcmp(token.data, word, token.length) == 0;
}

// The rom fields of a game held until its block ends (its name may come
// after them), as places in `Game::held`.
constexpr std::size_t ROM_FIELDS = 5;
struct HeldRom {
  std::size_t at[ROM_FIELDS];
  std::size_t length[ROM_FIELDS];
  bool given[ROM_FIELDS];
};
constexpr const char *ROM_FIELD_WORDS[ROM_FIELDS] = {"name", "size", "crc", "md5", "sha1"};

struct Game {
  Text held;  // the texts of its roms' fields
  HeldRom *roms = nullptr;
  std::size_t count = 0;
  std::size_t room = 0;
  Text name;
};

void add_held_game(Catalogue &catalogue, std::size_t file, Game &game) {
  begin_game(catalogue, file, Field{game.name.data, game.name.length});
  for (std::size_t r = 0; r < game.count; ++r) {
    const HeldRom &held = game.roms[r];
    Field fields[ROM_FIELDS];
    for (std::size_t f = 0; f < ROM_FIELDS; ++f)
      if (held.given[f]) fields[f] = Field{game.held.data + held.at[f], held.length[f]};
    add_rom(catalogue, RomFields{fields[0], fields[1], fields[2], fields[3], fields[4]});
  }
}

// Reads a block's words up to its ')' (its '(' read), `depth` deep: a
// game's block when `game` is given (its name and its roms kept), a rom's
// within it when `rom` is too (its fields' texts kept in the game's), else
// a block of neither, passed over.
bool read_block(Words &words, unsigned depth, Game *game, HeldRom *rom) {
  if (depth > DEEPEST) {
    fail(words, "blocks within blocks more than 16 deep");
    return false;
  }
  for (;;) {
    TokenKind kind = next_token(words);
    if (kind == TOKEN_FAILED) return false;
    if (kind == TOKEN_CLOSE) return true;
    if (kind == TOKEN_END) {
      cut(words.reason, 0);
      append(words.reason, "it ends within a block");
      return false;
    }
    if (kind == TOKEN_OPEN) {
      fail(words, "a block with no word before it");
      return false;
    }
    // A word, then its value: a word, a quoted text, or a block.
    const bool in_game = game != nullptr && rom == nullptr;
    const bool is_rom = in_game && is(words.token, "rom");
    const bool is_name = in_game && is(words.token, "name");
    int field = -1;
    for (std::size_t f = 0; rom != nullptr && f < ROM_FIELDS; ++f)
      if (is(words.token, ROM_FIELD_WORDS[f])) field = static_cast<int>(f);
    kind = next_token(words);
    if (kind == TOKEN_FAILED) return false;
    if (kind == TOKEN_OPEN) {
      HeldRom held{};
      if (!read_block(words, depth + 1, is_rom ? game : nullptr, is_rom ? &held : nullptr))
        return false;
      if (is_rom) {
        if (!make_room_for(&game->roms, &game->room, game->count, 1)) out_of_memory();
        game->roms[game->count++] = held;
      }
      continue;
    }
    if (kind != TOKEN_WORD) {
      fail(words, "a word with no value after it");
      return false;
    }
    const char *const text = words.token.data != nullptr ? words.token.data : "";
    if (is_name) {
      cut(game->name, 0);
      append(game->name, text, words.token.length);
    } else if (field >= 0) {
      const auto f = static_cast<std::size_t>(field);
      rom->given[f] = true;
      rom->at[f] = game->held.length;
      rom->length[f] = words.token.length;
      append(game->held, text, words.token.length);
    }
  }
}

void release_game(Game &game) {
  release(game.held);
  release(game.name);
  std::free(game.roms);
}

}  // namespace

bool read_text_dat(Catalogue &catalogue, std::size_t file, const char *first, std::size_t length,
                   const DatSource &source, Text &reason) {
  Words words{source, reason, first, length, 0, false, false, 1, {}};
  Game game;
  bool read = true;
  for (;;) {
    const TokenKind kind = next_token(words);
    if (kind == TOKEN_END) break;
    if (kind == TOKEN_FAILED) {
      read = false;
      break;
    }
    const TokenKind after = kind == TOKEN_WORD ? next_token(words) : TOKEN_CLOSE;
    if (after != TOKEN_OPEN) {
      if (after != TOKEN_FAILED) fail(words, "no block where one was due");
      read = false;
      break;
    }
    const bool is_game = is(words.token, "game") || is(words.token, "machine");
    // (The word is the block's, read before its '('.)
    cut(game.held, 0);
    cut(game.name, 0);
    game.count = 0;
    if (!read_block(words, 1, is_game ? &game : nullptr, nullptr)) {
      read = false;
      break;
    }
    if (is_game) add_held_game(catalogue, file, game);
  }
  release_game(game);
  release(words.token);
  return read;
}

}  // namespace tolvane
