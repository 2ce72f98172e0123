/* The floor the tool is measured against: a plain C lister that walks an image
   as the tool does (a seek to each side, one read of its 58-byte header, one
   read of each file header block, a relative seek over each file's data) and
   prints the same lines through the same stdio calls, with only the checks it
   needs to walk: no diagnostics, no terminal, no read errors. Where it differs:
   it reads each data block's code byte with getc, apart from its header block,
   where the tool takes the two in one read; and it seeks over the last entry's
   data too, which can make stdio fetch a block that holds no header. */
#include <stdio.h>
#include <string.h>

#include "image_format.h"

int main(int argc, char **argv) {
  static const unsigned char signature[15] = {0x01, '*', 'N', 'I', 'N', 'T', 'E', 'N',
                                              'D',  'O', '-', 'H', 'V', 'C', '*'};
  if (argc < 2) return 1;
  FILE *image = fopen(argv[1], "rb");
  if (image == NULL) return 2;
  fseeko(image, 0, SEEK_END);
  const long long size = (long long)ftello(image);
  rewind(image);
  const long long sides = size / SIDE_BYTES;
  for (long long side = 0; side < sides; ++side) {
    unsigned char header[SIDE_HEADER_BYTES];
    fseeko(image, (off_t)(side * SIDE_BYTES), SEEK_SET);
    if (fread(header, 1, SIDE_HEADER_BYTES, image) != SIDE_HEADER_BYTES) return 3;
    if (memcmp(header, signature, SIGNATURE_BYTES) != 0 ||
        header[FILE_AMOUNT_CODE_AT] != FILE_AMOUNT_CODE)
      return 4;
    char name[5];
    memcpy(name, header + DISK_NAME_AT, DISK_NAME_BYTES);
    name[DISK_NAME_BYTES] = '\0';
    printf("DISK '%-4s'  Side %c  Files %d  Maker $%02X  Version $%02X\n%s\n", name,
           'A' + (header[SIDE_NUMBER_AT] & 1), header[FILE_COUNT_AT], header[MAKER_AT],
           header[VERSION_AT], TOLVANE_SEPARATOR_TEXT);
    for (int entry = 0; entry < header[FILE_COUNT_AT]; ++entry) {
      unsigned char file[FILE_HEADER_BYTES];
      if (fread(file, 1, FILE_HEADER_BYTES, image) != FILE_HEADER_BYTES) break;
      if (file[0] != FILE_HEADER_CODE || getc(image) != FILE_DATA_CODE) return 6;
      char file_name[FILE_NAME_BYTES + 1];
      int length = 0;
      while (length < FILE_NAME_BYTES && file[FILE_NAME_AT + length] != 0) {
        file_name[length] = (char)file[FILE_NAME_AT + length];
        ++length;
      }
      file_name[length] = '\0';
      const unsigned load = file[LOAD_ADDRESS_AT] | (file[LOAD_ADDRESS_AT + 1] << 8u);
      const unsigned data = file[DATA_SIZE_AT] | (file[DATA_SIZE_AT + 1] << 8u);
      char kind[5];
      const char *kind_name = file[KIND_AT] == 0   ? "CODE"
                              : file[KIND_AT] == 1 ? "TILES"
                              : file[KIND_AT] == 2
                                  ? "PICTURE"
                                  : (snprintf(kind, sizeof kind, "$%02X?", file[KIND_AT]), kind);
      printf("%03d $%02X '%-8s' $%04X-$%04X [%s]\n", file[FILE_NUMBER_AT], file[FILE_ID_AT],
             file_name, load, (unsigned)((int)load + (int)data - 1), kind_name);
      fseeko(image, (off_t)data, SEEK_CUR);
    }
    printf("%s\n", TOLVANE_SEPARATOR_TEXT);
  }
  return 0;
}
