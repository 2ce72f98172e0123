// Writes the bytes of the images that ImageBuilder describes.
#include "support/image_builder.h"

#include <stdexcept>

namespace tolvane::testing {
namespace {

// Pads short text with zero bytes, so "AB" in a width of 4 gives 41 42 00 00. Text that is too
// long throws before anything is appended, since one extra byte would shift every later field.
void put_text(std::vector<std::uint8_t> &out, const std::string &text, std::size_t width) {
  if (text.size() > width) throw std::invalid_argument("text longer than its field: " + text);
  for (std::size_t i = 0; i < width; ++i)
    out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

// Low byte first: $6000 becomes 00 60. Bits above the sixteenth are dropped.
void put_le16(std::vector<std::uint8_t> &out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
  out.push_back(static_cast<std::uint8_t>((value >> 8u) & 0xFFu));
}

std::uint8_t byte(unsigned value) { return static_cast<std::uint8_t>(value & 0xFFu); }

}  // namespace

// Starts a new side; the file and override calls that follow apply to it until side() is called
// again.
ImageBuilder &ImageBuilder::side(std::string disk_name, unsigned side_number, unsigned maker,
                                 unsigned version) {
  SideDescription described;
  described.disk_name = std::move(disk_name);
  described.side_number = side_number;
  described.maker = maker;
  described.version = version;
  sides_.push_back(std::move(described));
  return *this;
}

// Appends to the latest side. The id starts out equal to the number, and file_id() can then make
// the two differ.
ImageBuilder &ImageBuilder::file(unsigned number, std::string name, unsigned load_address,
                                 unsigned data_size, unsigned kind) {
  if (sides_.empty()) throw std::logic_error("file() before side()");
  FileDescription described;
  described.number = number;
  described.id = number;
  described.name = std::move(name);
  described.load_address = load_address;
  described.data_size = data_size;
  described.kind = kind;
  sides_.back().files.push_back(std::move(described));
  return *this;
}

// Changes only the count written in the file amount block, not the entries, so the two can
// disagree. Needs a side() call first.
ImageBuilder &ImageBuilder::file_count(unsigned announced) {
  sides_.back().announced_files = static_cast<int>(announced);
  return *this;
}

ImageBuilder &ImageBuilder::count_code(std::uint8_t code) {
  sides_.back().count_code = code;
  return *this;
}

// Like header_code() and data_code(), changes the file added last, so it must follow a file()
// call.
ImageBuilder &ImageBuilder::file_id(unsigned id) {
  sides_.back().files.back().id = id;
  return *this;
}

ImageBuilder &ImageBuilder::header_code(std::uint8_t code) {
  sides_.back().files.back().header_code = code;
  return *this;
}

ImageBuilder &ImageBuilder::data_code(std::uint8_t code) {
  sides_.back().files.back().data_code = code;
  return *this;
}

// A second call replaces the first; the bytes go after the last side, not after each one.
ImageBuilder &ImageBuilder::trailing(std::size_t count, std::uint8_t fill) {
  trailing_count_ = count;
  trailing_fill_ = fill;
  return *this;
}

std::vector<std::uint8_t> ImageBuilder::side_content(const SideDescription &side) {
  std::vector<std::uint8_t> out;
  // Disk information block: signature, maker, name, version, side number.
  for (const char c : std::string("\x01*NINTENDO-HVC*")) out.push_back(static_cast<std::uint8_t>(c));
  out.push_back(byte(side.maker));
  put_text(out, side.disk_name, 4);
  out.push_back(byte(side.version));
  out.push_back(byte(side.side_number));
  // Fills the rest of the block with zeros, so the file amount code falls at offset 56, the count
  // at 57 and the first entry at 58.
  out.resize(56, 0);
  // File amount block.
  out.push_back(side.count_code);
  // A negative announced_files means none was set, and the true number of files is written.
  const unsigned announced =
      side.announced_files >= 0 ? static_cast<unsigned>(side.announced_files)
                                : static_cast<unsigned>(side.files.size());
  out.push_back(byte(announced));
  for (const FileDescription &file : side.files) {
    const std::vector<std::uint8_t> entry = entry_bytes(file);
    out.insert(out.end(), entry.begin(), entry.end());
  }
  return out;
}

// The header block is 1 + 1 + 1 + 8 + 2 + 2 + 1 = 16 bytes, then come one data code byte and the
// data. entry_offset() relies on these sizes.
std::vector<std::uint8_t> ImageBuilder::entry_bytes(const FileDescription &file) {
  std::vector<std::uint8_t> out;
  out.push_back(file.header_code);
  out.push_back(byte(file.number));
  out.push_back(byte(file.id));
  put_text(out, file.name, 8);
  put_le16(out, file.load_address);
  put_le16(out, file.data_size);
  out.push_back(byte(file.kind));
  out.push_back(file.data_code);
  out.insert(out.end(), file.data_size, DATA_FILL);
  return out;
}

std::vector<std::uint8_t> ImageBuilder::bytes() const {
  std::vector<std::uint8_t> image;
  image.reserve(sides_.size() * SIDE_BYTES + trailing_count_);
  for (const SideDescription &side : sides_) {
    const std::vector<std::uint8_t> content = side_content(side);
    if (content.size() > SIDE_BYTES) throw std::length_error("side content exceeds one side");
    image.insert(image.end(), content.begin(), content.end());
    // The content is already in the image, so this adds only what the side lacks, and the next
    // side starts at a multiple of SIDE_BYTES.
    image.resize(image.size() + SIDE_BYTES - content.size(), 0);
  }
  image.insert(image.end(), trailing_count_, trailing_fill_);
  return image;
}

// Gives the offset of the entry's header code within bytes(). Each earlier file takes 16 + 1 bytes
// plus its data; `file` equal to the number of files gives the end of the last entry.
std::size_t ImageBuilder::entry_offset(std::size_t side, std::size_t file) const {
  std::size_t offset = side * SIDE_BYTES + 58;
  for (std::size_t i = 0; i < file; ++i) offset += 16 + 1 + sides_.at(side).files.at(i).data_size;
  return offset;
}

}  // namespace tolvane::testing
