/* The floor the tool is measured against: a plain C lister that makes the same
   reads and seeks and prints the same lines, with only the checks it needs to
   walk. */
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
  static const unsigned char signature[15] = {0x01, '*', 'N', 'I', 'N', 'T', 'E', 'N',
                                              'D',  'O', '-', 'H', 'V', 'C', '*'};
  if (argc < 2) return 1;
  FILE *image = fopen(argv[1], "rb");
  if (image == NULL) return 2;
  fseeko(image, 0, SEEK_END);
  const long long size = (long long)ftello(image);
  rewind(image);
  const long long sides = size / 65500;
  for (long long side = 0; side < sides; ++side) {
    unsigned char header[58];
    fseeko(image, (off_t)(side * 65500), SEEK_SET);
    if (fread(header, 1, 58, image) != 58) return 3;
    if (memcmp(header, signature, 15) != 0 || header[56] != 2) return 4;
    char name[5];
    memcpy(name, header + 16, 4);
    name[4] = '\0';
    printf("DISK '%-4s'  Side %c  Files %d  Maker $%02X  Version $%02X\n%s\n", name,
           'A' + (header[21] & 1), header[57], header[15], header[20],
           "------------------------------------------------------");
    for (int entry = 0; entry < header[57]; ++entry) {
      unsigned char file[16];
      if (fread(file, 1, 16, image) != 16) break;
      if (file[0] != 3 || getc(image) != 4) return 6;
      char file_name[9];
      int length = 0;
      while (length < 8 && file[3 + length] != 0) {
        file_name[length] = (char)file[3 + length];
        ++length;
      }
      file_name[length] = '\0';
      const unsigned load = file[11] | (file[12] << 8u);
      const unsigned data = file[13] | (file[14] << 8u);
      char kind[5];
      const char *kind_name = file[15] == 0   ? "CODE"
                              : file[15] == 1 ? "TILES"
                              : file[15] == 2 ? "PICTURE"
                                              : (snprintf(kind, sizeof kind, "$%02X?", file[15]), kind);
      printf("%03d $%02X '%-8s' $%04X-$%04X [%s]\n", file[1], file[2], file_name, load,
             (unsigned)((int)load + (int)data - 1), kind_name);
      fseeko(image, (off_t)data, SEEK_CUR);
    }
    printf("%s\n", "------------------------------------------------------");
  }
  return 0;
}
