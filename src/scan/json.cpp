// tolvane-scan's verdicts as JSON Lines.
#include "scan/json.h"

#include <cstdio>
#include <cstring>

#include "common/diagnostic.h"
#include "disk/layout.h"
#include "scan/cases.h"
#include "scan/catalogue.h"
#include "scan/hashes.h"
#include "scan/lines.h"

namespace tolvane {
namespace {

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void append_base64(Text &line, const unsigned char *bytes, std::size_t length) {
  for (std::size_t at = 0; at < length; at += 3) {
    const unsigned first = bytes[at];
    const unsigned second = at + 1 < length ? bytes[at + 1] : 0;
    const unsigned third = at + 2 < length ? bytes[at + 2] : 0;
    const unsigned group = (first << 16u) | (second << 8u) | third;
    const char out[4] = {BASE64[(group >> 18u) & 63u], BASE64[(group >> 12u) & 63u],
                         at + 1 < length ? BASE64[(group >> 6u) & 63u] : '=',
                         at + 2 < length ? BASE64[group & 63u] : '='};
    append(line, out, 4);
  }
}

// Appends UTF-8 text as a JSON string, quoted, with its escapes.
void append_json_string(Text &line, const char *text, std::size_t length) {
  append(line, "\"", 1);
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"': append(line, "\\\"", 2); break;
      case '\\': append(line, "\\\\", 2); break;
      case '\n': append(line, "\\n", 2); break;
      case '\r': append(line, "\\r", 2); break;
      case '\t': append(line, "\\t", 2); break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          append_formatted(line, "\\u%04x", byte);
        } else if (byte == 0xE2 && i + 2 < length && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
          // The line and paragraph separators, which some readers take for
          // line ends.
          append(line, text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
          i += 2;
        } else {
          append(line, text + i, 1);
        }
    }
  }
  append(line, "\"", 1);
}

void append_key(Text &line, const char *key) {
  append(line, ",\"");
  append(line, key);
  append(line, "\":");
}

// "diagnostics": [...], "notes": [...], with the judgement's status and
// whether it needs attention. Each diagnostic's byte is counted from the
// file's first, `listed_from` the byte its walk began at.
void append_judgement(Text &line, const Judgement &judgement, std::int64_t listed_from) {
  append_key(line, "status");
  append_formatted(line, "%d", static_cast<int>(judgement.status));
  append_key(line, "attention");
  append(line, judgement.needs_attention ? "true" : "false");
  // The cases the closing count counts it among.
  append_key(line, "cases");
  append(line, "[");
  const char *separator = "";
  for (unsigned bit = 0; bit < CASE_COUNT; ++bit) {
    if ((judgement.cases & (1u << bit)) == 0) continue;
    append_formatted(line, "%s\"%s\"", separator, case_word(static_cast<NoteCase>(1u << bit)));
    separator = ",";
  }
  append(line, "]");
  append_key(line, "diagnostics");
  append(line, "[");
  std::size_t index = 0;
  for (std::size_t at = 0; at < judgement.diagnostics.length; ++index) {
    const char *const message = judgement.diagnostics.data + at;
    const std::size_t length = std::strlen(message);
    at += length + 1;
    append(line, index == 0 ? "{\"text\":" : ",{\"text\":");
    append_json_bytes(line, message, length);
    const std::int64_t place = index < MAX_DIAGNOSTICS ? judgement.places[index] : -1;
    if (place >= 0) {
      const std::int64_t byte = place + listed_from;
      append_formatted(line, ",\"at\":%lld}", static_cast<long long>(byte));
    } else {
      append(line, ",\"at\":null}");
    }
  }
  append(line, "]");
  append_key(line, "notes");
  append(line, "[");
  for (std::size_t i = 0; i < judgement.notes.count; ++i) {
    append_formatted(line, "%s{\"kind\":\"%s\",\"text\":", i == 0 ? "" : ",",
                     case_word(judgement.notes.kinds[i]));
    append_json_bytes(line, judgement.notes.text[i], std::strlen(judgement.notes.text[i]));
    append(line, "}");
  }
  append(line, "]");
}

// "sides": the sides and files the walk listed, as its lines say them.
void append_sides(Text &line, const Listed &listed) {
  append_key(line, "sides");
  append(line, "[");
  for (std::size_t s = 0; s < listed.side_count; ++s) {
    const ListedSide &side = listed.sides[s];
    append(line, s == 0 ? "{\"disk_name\":" : ",{\"disk_name\":");
    append_json_bytes(line, side.header.disk_name, std::strlen(side.header.disk_name));
    append_formatted(line,
                     ",\"side\":\"%c\",\"side_number\":%u,\"file_count\":%u,\"maker\":%u,"
                     "\"version\":%u,\"files\":[",
                     side_letter(side.header.side_number), side.header.side_number,
                     side.header.file_count, side.header.maker_code, side.header.disk_version);
    for (std::size_t f = 0; f < side.file_count; ++f) {
      const FileHeader &file = listed.files[side.first_file + f];
      append_formatted(line, "%s{\"number\":%u,\"id\":%u,\"name\":", f == 0 ? "" : ",",
                       file.file_number, file.file_id);
      append_json_bytes(line, file.file_name, std::strlen(file.file_name));
      char unnamed[UNNAMED_KIND_TEXT_SIZE];
      // The end as the listing's number: $FFFFFFFF is 4294967295.
      append_formatted(line, ",\"load\":%u,\"end\":%lu,\"kind\":%u,\"kind_text\":\"%s\"}",
                       file.load_address,
                       static_cast<unsigned long>(static_cast<std::uint32_t>(end_address(file))),
                       static_cast<unsigned>(file.kind), kind_text(file.kind, unnamed));
    }
    append(line, "]}");
  }
  append(line, "]");
}

// "size", "crc32", "md5" and "sha1" of `digest`, their keys after `prefix`.
void append_digest(Text &line, const char *prefix, const Digest &digest) {
  const DigestText text = digest_text(digest);
  append_formatted(line, ",\"%ssize\":%lld,\"%scrc32\":\"%s\",\"%smd5\":\"%s\",\"%ssha1\":\"%s\"",
                   prefix, static_cast<long long>(digest.size), prefix, text.crc32, prefix,
                   text.md5, prefix, text.sha1);
}

// "catalogue": the games and roms the image is, and whether by its disk or
// its whole file.
void append_identity(Text &line, const Catalogue &catalogue, const Identity &identity) {
  append_key(line, "catalogue");
  append(line, "[");
  for (std::size_t i = 0; i < identity.count; ++i) {
    const std::size_t rom = identity.roms[i];
    const char *const game = rom_game_name(catalogue, rom);
    const char *const name = rom_name(catalogue, rom);
    append(line, i == 0 ? "{\"game\":" : ",{\"game\":");
    append_json_bytes(line, game, std::strlen(game));
    append(line, ",\"rom\":");
    append_json_bytes(line, name, std::strlen(name));
    append(line, identity.by_file ? ",\"of\":\"file\"}" : ",\"of\":\"disk\"}");
  }
  append(line, "]");
}

}  // namespace

void append_json_bytes(Text &line, const char *bytes, std::size_t length) {
  if (is_utf8(bytes, length)) {
    append(line, "{\"text\":");
    append_json_string(line, bytes, length);
  } else {
    append(line, "{\"bytes\":\"");
    append_base64(line, reinterpret_cast<const unsigned char *>(bytes), length);
    append(line, "\"");
  }
  append(line, "}");
}

void make_json_image(Text &line, const Verdict &verdict) {
  cut(line, 0);
  append(line, "{\"type\":\"image\",\"path\":");
  append_json_bytes(line, verdict.path, std::strlen(verdict.path));
  append_judgement(line, verdict.image, verdict.listed_from);
  append_key(line, "listed_from");
  append_formatted(line, "%lld", static_cast<long long>(verdict.listed_from));
  if (verdict.tells_hashes && verdict.hashes.known) {
    append_digest(line, "", verdict.hashes.disk);
    if (verdict.hashes.headered) append_digest(line, "file_", verdict.hashes.file);
  }
  if (verdict.catalogue != nullptr && verdict.hashes.known)
    append_identity(line, *verdict.catalogue, verdict.identity);
  if (verdict.sides_kept) append_sides(line, verdict.image.listed);
  if (verdict.copied) {
    append_key(line, "copy");
    append(line, "{\"path\":");
    append_json_bytes(line, verdict.copy_path.data, verdict.copy_path.length);
    append_judgement(line, verdict.copy, 0);
    append_key(line, "told");
    append(line, verdict.copy_told ? "true" : "false");
    append(line, "}");
  }
  append(line, "}");
}

void make_json_trouble(Text &line, const char *message, const char *path) {
  cut(line, 0);
  append(line, "{\"type\":\"trouble\",\"text\":");
  append_json_bytes(line, message, std::strlen(message));
  if (path != nullptr) {
    append_key(line, "path");
    append_json_bytes(line, path, std::strlen(path));
  }
  append(line, "}");
}

void make_json_missing(Text &line, const char *game, const char *catalogue) {
  cut(line, 0);
  append(line, "{\"type\":\"missing\",\"game\":");
  append_json_bytes(line, game, std::strlen(game));
  append_key(line, "catalogue");
  append_json_bytes(line, catalogue, std::strlen(catalogue));
  append(line, "}");
}

void make_json_summary(Text &line, const Tally &tally) {
  cut(line, 0);
  append_formatted(line, "{\"type\":\"summary\",\"images\":%lu,\"attention\":%lu,\"cases\":{",
                   tally.images, tally.attention);
  // The catalogue's cases only where there is one.
  for (unsigned bit = 0; bit < CASE_COUNT; ++bit)
    if (tally.catalogues > 0 || ((1u << bit) & CATALOGUE_CASES) == 0)
      append_formatted(line, "%s\"%s\":%lu", bit == 0 ? "" : ",",
                       case_word(static_cast<NoteCase>(1u << bit)), tally.cases[bit]);
  append_formatted(line, "},\"fixed_copies\":%lu,\"fixed_copies_attention\":%lu,", tally.copies,
                   tally.failing_copies);
  if (tally.catalogues > 0)
    append_formatted(line, "\"catalogue\":{\"games\":%lu,\"missing\":%lu},", tally.games,
                     tally.missing);
  append_formatted(line, "\"trouble\":%s,\"status\":%d}", tally.trouble ? "true" : "false",
                   static_cast<int>(status_of(tally)));
}

namespace {

// Writes the line made, and its line end, to standard output.
void write_line(JsonLines &json) {
  clear_progress(*json.progress);
  append(json.line, "\n");
  std::fwrite(json.line.data, 1, json.line.length, stdout);
}

// The sink's calls. Every image checked is told, sound ones too: a
// catalogue wants them all.
void tell_image(void *context, const Verdict &verdict) {
  JsonLines &json = *static_cast<JsonLines *>(context);
  make_json_image(json.line, verdict);
  write_line(json);
}

void tell_trouble(void *context, const char *message, const char *path) {
  JsonLines &json = *static_cast<JsonLines *>(context);
  say_trouble(*json.progress, json.line, message);
  make_json_trouble(json.line, message, path);
  write_line(json);
}

void tell_missing(void *context, const char *game, const char *catalogue) {
  JsonLines &json = *static_cast<JsonLines *>(context);
  make_json_missing(json.line, game, catalogue);
  write_line(json);
}

void tell_summary(void *context, const Tally &tally) {
  JsonLines &json = *static_cast<JsonLines *>(context);
  make_json_summary(json.line, tally);
  write_line(json);
}

}  // namespace

void start_json(JsonLines &json, Progress &progress) { json.progress = &progress; }

void finish_json(JsonLines &json) { release(json.line); }

Sink json_sink(JsonLines &json) {
  return Sink{&json, tell_image, tell_trouble, tell_missing, tell_summary};
}

}  // namespace tolvane
